/*
 * Reports the end of the removal, lists what was kept, and records in uninstallFinished that the
 * user pressed Finish.
 */
#include "PageFinish.h"

#include <win32/comctl.h>

#include "ControlId.h"
#include "UtilityWizard.h"
#include "../removal/UnInstallerGlobals.h"

PageFinish::PageFinish() = default;

PageFinish::~PageFinish() = default;

int PageFinish::processInitDialog()
{
    createFrame(ID_FINISH_LINE, ID_FINISH_TITLE, "アンインストール完了");
    // What was left whole is named, so that the user knows why folders stay.
    std::string message = "ORVA FTPサーバのアンインストールが完了しました。";
    if (!uninstallKept.empty()) message += "\r\n次の項目は削除せずに残しました。" + UtilityWizard::listLines(uninstallKept);
    // One line needs a height of 25; the list of kept items needs the taller label.
    createText(labelMessage, ID_FINISH_MESSAGE, message, 10, 120, 600, uninstallKept.empty() ? 25 : 230);
    return 1;
}

int PageFinish::notifySetActive(NMHDR*)
{
    setWizardButtons(PSWIZB_FINISH);
    UtilityWizard::disableCancel(window);
    return 0;
}

int PageFinish::notifyWizFinish(NMHDR*)
{
    // WinMain deletes the wizard's program file only when this is set, so Cancel here leaves the
    // file.
    uninstallFinished = true;
    return 1;
}
