#include "PageTemplates.h"

void registerPageTemplates(HINSTANCE instance)
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    // Sizes in dialog units. The failure-rule page's template caption differs
    // from its tab title, which replaces it.
    static const OrvaDialogTemplate templates[] = {
        {"IDD_PAGE_CONTROL", 0, 320, 240, "制御", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_CONFIG", 0, 320, 240, "構成", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_ACCOUNT", 0, 315, 230, "ユーザ", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_SESSION", 0, 315, 240, "セッション", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_FAILURE", 0, 315, 240, "障害情報", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_LOG", 0, 315, 240, "ログ", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_HELP", 0, 315, 240, "ヘルプ", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_TLS", 0, 315, 240, "TLS", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_NETWORK", 0, 315, 240, "ネットワーク", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_PAGE_DEFENDER", 0, 315, 240, "防御", style, 0, "ＭＳ Ｐゴシック", 9},
    };
    RegisterDialogTemplates(instance, templates, sizeof templates / sizeof templates[0]);
}
