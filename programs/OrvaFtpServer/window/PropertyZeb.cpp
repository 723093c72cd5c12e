/*
 * Builds the settings window's sheet: registers the dialog templates, ties each page to its
 * template by name, then adds the pages as tabs.
 */
#include "PropertyZeb.h"

#include "PageTemplates.h"
#include "RecordDialogTemplates.h"

PropertyZeb::PropertyZeb(HINSTANCE instance)
{
    registerPageTemplates(instance);
    registerRecordDialogTemplates(instance);

    struct Tab {
        orva3::windows::PropertyPage& page;
        const char* templateName;
        const char* title;
    };
    // The order here is the order of the tabs. Each template name must match one registered in
    // PageTemplates.cpp.
    const Tab tabs[] = {
        {pageControl, "IDD_PAGE_CONTROL", "制御"},
        {pageConfig, "IDD_PAGE_CONFIG", "構成"},
        {pageAccount, "IDD_PAGE_ACCOUNT", "ユーザ"},
        {pageSession, "IDD_PAGE_SESSION", "セッション"},
        {pageFailure, "IDD_PAGE_FAILURE", "障害条件"},
        {pageLog, "IDD_PAGE_LOG", "ログ"},
        {pageHelp, "IDD_PAGE_HELP", "ヘルプ"},
        {pageTls, "IDD_PAGE_TLS", "TLS"},
        {pageNetwork, "IDD_PAGE_NETWORK", "ネットワーク"},
        {pageDefender, "IDD_PAGE_DEFENDER", "防御"},
        {pageSftp, "IDD_PAGE_SFTP", "SFTP"},
    };
    // The pages receive their templates before any is added.
    for (const Tab& tab : tabs) tab.page.setTemplate(instance, tab.templateName);
    for (const Tab& tab : tabs) addPage(tab.page, tab.title, nullptr);
}

PropertyZeb::~PropertyZeb() {}
