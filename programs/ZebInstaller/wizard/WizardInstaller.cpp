/*
 * Keeps the product texts handed over by the setters and, in createPages, prepares the six member
 * pages from one table and adds them to the sheet in that table's order.
 */
#include "WizardInstaller.h"

WizardInstaller::WizardInstaller() = default;
WizardInstaller::~WizardInstaller() = default;

void WizardInstaller::setProductTitle(std::string title) { productTitle = std::move(title); }
void WizardInstaller::setProductTitleEnglish(std::string title) { productTitleEnglish = std::move(title); }
void WizardInstaller::setProductShortName(std::string name) { productShortName = std::move(name); }

void WizardInstaller::createPages(HINSTANCE instance) {
    // The page is held by reference, so the loops below set up the wizard's own member pages and
    // not copies of them.
    struct Entry {
        PageCommon& page;
        const char* templateName;
        const char* titleSuffix;
    } pages[] = {
        {pageFirst, "IDD_PAGE_FIRST", "のインストール　－はじめに－"},
        {pageLicense, "IDD_PAGE_LICENSE", "のインストール　－使用許諾－"},
        {pageSetting, "IDD_PAGE_SETTING", "のインストール　－設定－"},
        {pageConfirm, "IDD_PAGE_CONFIRM", "のインストール　－確認－"},
        {pageInstall, "IDD_PAGE_INSTALL", "のインストール　－インストール－"},
        {pageFinish, "IDD_PAGE_FINISH", "のインストール　－完了－"},
    };
    for (auto& entry : pages) entry.page.setTemplate(instance, entry.templateName);
    for (auto& entry : pages) {
        entry.page.setProductTitle(productTitle);
        entry.page.setProductTitleEnglish(productTitleEnglish);
        entry.page.setProductShortName(productShortName);
    }
    // The caption is put together here, from the title as it stands now; a title set later no
    // longer reaches it.
    for (auto& entry : pages) addPage(entry.page, productTitle + entry.titleSuffix, nullptr);
}
