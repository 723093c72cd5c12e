/*
 * Builds the static welcome page, which collects no input and needs only the product title from
 * the installer's globals.
 */
#include "PageFirst.h"

#include "InstallerGlobals.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

PageFirst::PageFirst() = default;
PageFirst::~PageFirst() = default;

int PageFirst::processPaint() { return paintBanner(); }

HBRUSH PageFirst::processCtlColorStatic(HWND, HDC) { return leaveColours(); }

int PageFirst::processInitDialog() {
    createFonts(fontTitle, fontText);
    createSeparator(separator, controlId::FIRST_LINE);
    createLabel(title, controlId::FIRST_TITLE, "はじめに", 5, 90, 280, 25, &fontTitle);
    createLabel(description, controlId::FIRST_TEXT, "このウィザードでは、" + productTitle + "のインストール作業を行います。",
                5, 120, 630, 50, &fontText);
    // The parent is the wizard's frame. Centring it at creation, not on activation, leaves a moved
    // wizard in place when the user comes back.
    orva3::UtilityWindow::centerWindow(GetParent(window));
    return 1;
}

int PageFirst::notifySetActive(NMHDR*) {
    setWizardButtons(PSWIZB_NEXT);
    return 0;
}
