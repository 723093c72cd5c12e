#include "PageFinish.h"

#include "InstallerGlobals.h"
#include "UtilityWizard.h"

PageFinish::PageFinish() = default;
PageFinish::~PageFinish() = default;

int PageFinish::processPaint() { return paintBanner(); }

HBRUSH PageFinish::processCtlColorStatic(HWND, HDC) { return leaveColours(); }

std::string PageFinish::finishMessage(const std::vector<std::string>& failures) const {
    if (failures.empty()) return productTitle + "のインストールが完了しました。";
    return productTitle + "のインストール中に、次の処理が失敗しました。" + UtilityWizard::listLines(failures);
}

int PageFinish::processInitDialog() {
    createFonts(fontTitle, fontText);
    createSeparator(separator, controlId::FINISH_LINE);
    createLabel(title, controlId::FINISH_TITLE, "インストール完了", 5, 90, 280, 25, &fontTitle);
    // A list of failed steps needs more than the one line of the completion text.
    const int height = installFailures.empty() ? 25 : 230;
    createLabel(message, controlId::FINISH_TEXT, finishMessage(installFailures), 10, 120, 630, height, &fontText);
    return 1;
}

int PageFinish::notifySetActive(NMHDR*) {
    setWizardButtons(PSWIZB_FINISH);
    return 0;
}

int PageFinish::notifyWizFinish(NMHDR*) { return 1; }
