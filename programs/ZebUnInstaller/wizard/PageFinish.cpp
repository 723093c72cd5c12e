#include "PageFinish.h"

#include <win32/comctl.h>

#include "ControlId.h"
#include "../removal/UnInstallerGlobals.h"

PageFinish::PageFinish() = default;

PageFinish::~PageFinish() = default;

int PageFinish::processInitDialog()
{
    createFrame(ID_FINISH_LINE, ID_FINISH_TITLE, "アンインストール完了");
    createText(labelMessage, ID_FINISH_MESSAGE, "ORVA FTPサーバのアンインストールが完了しました。", 10, 120, 630,
               25);
    return 1;
}

int PageFinish::notifySetActive(NMHDR*)
{
    setWizardButtons(PSWIZB_FINISH);
    return 0;
}

int PageFinish::notifyWizFinish(NMHDR*)
{
    uninstallFinished = true;
    return 1;
}
