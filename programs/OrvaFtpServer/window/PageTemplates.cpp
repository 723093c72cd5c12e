#include "PageTemplates.h"

void registerPageTemplates(HINSTANCE instance)
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    // Sizes in dialog units. The failure-rule page's template caption differs
    // from its tab title, which replaces it. 274 units high: the TLS and
    // network pages' rows of fields, as high as the desktop's entries, need
    // that room, and the pages whose list fills the page are made for the
    // room the sheet gives every page.
    static const OrvaDialogTemplate templates[] = {
        {"IDD_PAGE_CONTROL", 0, 320, 274, "制御", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_CONFIG", 0, 320, 274, "構成", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_ACCOUNT", 0, 315, 274, "ユーザ", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_SESSION", 0, 315, 274, "セッション", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_FAILURE", 0, 315, 274, "障害情報", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_LOG", 0, 315, 274, "ログ", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_HELP", 0, 315, 274, "ヘルプ", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_TLS", 0, 315, 274, "TLS", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_NETWORK", 0, 315, 274, "ネットワーク", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_DEFENDER", 0, 315, 274, "防御", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_SFTP", 0, 315, 274, "SFTP", style, 0, "ＭＳ Ｐゴシック", 9},
    };
    RegisterDialogTemplates(instance, templates, sizeof templates / sizeof templates[0]);
}
