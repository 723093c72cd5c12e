/*
 * Holds the tables of page templates and images and registers them under the names by which the
 * wizard looks them up.
 */
#include "UnInstallerResources.h"

#include <win32/user.h>

namespace {

constexpr DWORD PAGE_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
const char* const PAGE_FONT = "ＭＳ Ｐゴシック";

// The names must match those that WizardUnInstaller passes to setTemplate, and the captions serve
// as the page titles.
const OrvaDialogTemplate TEMPLATES[] = {
    {"IDD_PAGE_FIRST", 0, 350, 240, "ORVA FTPサーバのアンインストーラ　－はじめに－", PAGE_STYLE, 0, PAGE_FONT, 8},
    {"IDD_PAGE_CONFIRM", 0, 350, 240, "ORVA FTPサーバのアンインストーラ　－確認－", PAGE_STYLE, 0, PAGE_FONT, 8},
    {"IDD_PAGE_UNINSTALL", 0, 350, 240, "ORVA FTPサーバのアンインストーラ　－アンインストール－", PAGE_STYLE, 0,
     PAGE_FONT, 8},
    {"IDD_PAGE_FINISH", 0, 350, 240, "ORVA FTPサーバのアンインストーラ　－完了－", PAGE_STYLE, 0, PAGE_FONT, 8},
};

const OrvaImageResource IMAGES[] = {
    {"IDI_UST_BPM_TOP", 0, IMAGE_BITMAP, 396, 112},
    {"IDI_UST_ICO_MAIN", 0, IMAGE_ICON, 48, 48},
};

}  // namespace

void registerUnInstallerResources(HINSTANCE instance)
{
    // The counts come from the array sizes, so a new entry needs no change here.
    RegisterDialogTemplates(instance, TEMPLATES, sizeof TEMPLATES / sizeof TEMPLATES[0]);
    RegisterImageResources(instance, IMAGES, sizeof IMAGES / sizeof IMAGES[0]);
}
