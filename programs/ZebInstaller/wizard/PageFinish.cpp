#include "PageFinish.h"

#include "InstallerGlobals.h"
#include "orva3/UtilityFormat.h"

namespace {
// Failed steps named on the page; the rest are counted.
constexpr size_t listedFailures = 8;
}  // namespace

PageFinish::PageFinish() = default;
PageFinish::~PageFinish() = default;

int PageFinish::processPaint() { return paintBanner(); }

HBRUSH PageFinish::processCtlColorStatic(HWND, HDC) { return leaveColours(); }

std::string PageFinish::finishMessage(const std::vector<std::string>& failures) const {
    if (failures.empty()) return productTitle + "のインストールが完了しました。";
    std::string text = productTitle + "のインストール中に、次の処理が失敗しました。";
    for (size_t i = 0; i < failures.size() && i < listedFailures; ++i) text += "\r\n・" + failures[i];
    if (failures.size() > listedFailures)
        text += orva3::UtilityFormat::format("\r\n（ほか%d件）", static_cast<int>(failures.size() - listedFailures));
    return text;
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
