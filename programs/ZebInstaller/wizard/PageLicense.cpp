/*
 * Builds the licence page and ties the Next button to the user's choice. The two radio buttons
 * hold the only record of that choice: processCommand reacts to a click on either, and
 * notifySetActive reads the agree button again on each activation. The agreement is assembled from
 * the installer's product names when the dialog is created, so those must be set by then.
 */
#include "PageLicense.h"

#include <vector>

#include "InstallerGlobals.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

namespace {
// Appears twice in the agreement, in its heading block and as its last line.
const char* const rightsNotice = "Copyright (C) ORVA開発チーム All Rights Reserved.";
}  // namespace

PageLicense::PageLicense() = default;
PageLicense::~PageLicense() = default;

int PageLicense::processPaint() { return paintBanner(); }

HBRUSH PageLicense::processCtlColorStatic(HWND control, HDC dc) {
    // A read-only box asks as a static does: it keeps the button-face colour.
    if (control == licenseText.getHwnd()) return licenseText.reflectCtlColorDialog(control, dc);
    return leaveColours();
}

int PageLicense::processCommand(WORD, WORD code, HWND control) {
    if (control == agree.getHwnd()) {
        setWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return 1;
    }
    if (control == disagree.getHwnd()) {
        setWizardButtons(PSWIZB_BACK);
        return 1;
    }
    // Entering the box puts the caret at the start with nothing selected, so the agreement is not
    // left highlighted.
    if (control == licenseText.getHwnd() && code == EN_SETFOCUS) {
        licenseText.setSel(0, 0);
        return 1;
    }
    return 0;
}

int PageLicense::processInitDialog() {
    createFonts(fontTitle, fontText);
    RECT client{};
    orva3::UtilityWindow::getClientRect(window, &client);
    const int width = client.right - client.left;
    // The height places the lower controls: the box starts at 115 and is height - 145 tall, so it
    // ends where the radio buttons begin. A client height of 400 gives a box from 115 to 370 and
    // buttons at 370.
    const int height = client.bottom - client.top;
    createSeparator(separator, controlId::LICENSE_LINE);
    // The page's title in bold, as on every other page.
    createLabel(caption, controlId::LICENSE_CAPTION, "使用許諾：", 5, 90, 280, 25, &fontTitle);
    // The text wraps at the box's edge and scrolls down only.
    licenseText.createMultiLine(window, controlId::LICENSE_TEXT, "", 10, 115, width - 10, height - 145,
                                ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL, WS_EX_CLIENTEDGE);
    licenseText.setText(buildLicenseText());
    licenseText.setFont(fontText, false);
    licenseText.setReadOnly(true);
    const DWORD radioBase = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    agree.create(window, controlId::LICENSE_AGREE, "私は上記に同意します", 340, height - 30, 220, 32, false,
                 BS_AUTORADIOBUTTON, radioBase);
    agree.setFont(fontText, false);
    disagree.create(window, controlId::LICENSE_DISAGREE, "私は上記に同意しません", 110, height - 30, 220, 32, false,
                    BS_AUTORADIOBUTTON, radioBase);
    disagree.setFont(fontText, false);
    // Refusal is the starting choice, so the first activation enables Back only and the user must
    // act to go on.
    disagree.setCheck(1);
    return 1;
}

int PageLicense::notifySetActive(NMHDR*) {
    // Activation sets the buttons afresh because the neighbouring pages set their own; without
    // this, Next could be offered while refusal is chosen.
    setWizardButtons(agree.getCheck() != 0 ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
    return 0;
}

std::string PageLicense::buildLicenseText() const {
    const std::string& jt = productTitle;
    const std::string& sn = productShortName;
    const std::string rule = "//" + std::string(77, '-');
    const std::vector<std::string> lines = {
        rule,
        "/**",
        " * " + jt + " 使用許諾書 ver 1.0.0",
        " * ",
        std::string(" * ") + rightsNotice,
        " */",
        rule,
        jt + "（以下「" + sn + "」といいます）をインストールおよび使用するにあたり、",
        "以下の各条項をよくお読みいただき、同意のうえご使用ください。",
        "※同意いただけない場合、" + sn + "を使用することはできません。",
        "",
        "第１条 免責",
        "  " + sn + "の開発者は、" + sn + "のいかなる機能によって利用者が被ったいかなる不利益についても、一切の責任を負いません。",
        "",
        "第２条 故障・不具合の対応",
        "  " + sn + "の故障・不具合について、その程度や頻度にかかわらず、開発者は修正または改良を行う義務を負いません。",
        "",
        "第３条 ライセンス",
        "  " + sn + "は特に制限のないフリーウェアです。",
        "",
        "第４条 著作権",
        "  " + sn + "の著作権はすべて開発者に帰属します。",
        "",
        "第５条 禁止事項",
        "  " + sn + "の一部または全部を改変、転載、配布することを禁止します。",
        "",
        rightsNotice,
    };
    std::string text;
    // The break goes before each line but the first, so "a" and "b" give "a\r\nb". A multi-line
    // edit control needs the CR LF pair to start a new line.
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    return text;
}
