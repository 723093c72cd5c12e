#include "RecordDialogTemplates.h"

void registerRecordDialogTemplates(HINSTANCE instance)
{
    // Sizes in dialog units (7/4 pixels across, 12/8 down per unit), large
    // enough for the controls each dialog places in pixels; the account
    // dialog no taller than the settings window it opens from.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    static const OrvaDialogTemplate templates[] = {
        {"IDD_EDIT_ACCOUNT", 0, 300, 308, "ユーザ情報", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_INITIAL", 0, 260, 150, "パスワード初期化", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_EDIT_FAILURE", 0, 270, 360, "障害情報", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_EDIT_FOLDER_RULE", 0, 300, 205, "フォルダ規則", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_GROUPS", 0, 300, 262, "グループ", style, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_DIRECTORY", 0, 300, 276, "ディレクトリ", style, 0, "ＭＳ Ｐゴシック", 9},
    };
    RegisterDialogTemplates(instance, templates, sizeof templates / sizeof templates[0]);
}
