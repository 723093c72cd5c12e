/*
 * Shows the introduction and offers only Next, as no page comes before it.
 */
#include "PageFirst.h"

#include <win32/comctl.h>

#include "ControlId.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

PageFirst::PageFirst() = default;

PageFirst::~PageFirst() = default;

int PageFirst::processInitDialog()
{
    createFrame(ID_FIRST_LINE, ID_FIRST_TITLE, "はじめに");
    createText(labelMessage, ID_FIRST_MESSAGE,
               "このウィザードではORVA FTPサーバのアンインストール作業を行います。", 5, 120, 630, 50);
    // The page's parent is the sheet, so the whole wizard is centred.
    orva3::UtilityWindow::centerWindow(GetParent(window));
    return 1;
}

int PageFirst::notifySetActive(NMHDR*)
{
    setWizardButtons(PSWIZB_NEXT);
    return 0;
}
