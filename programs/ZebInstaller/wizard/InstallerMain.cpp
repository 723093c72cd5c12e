// The setup wizard's entry point and its resources.
#include "InstallerMain.h"

#include "InstallerGlobals.h"
#include "WizardInstaller.h"
#include "orva3/windows/Image/Image.h"

HINSTANCE installerInstance() {
    // The module's load address on the system the program was written for.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x00400000));
}

void registerInstallerResources(HINSTANCE instance) {
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    static const char* const names[] = {"IDD_PAGE_FIRST",   "IDD_PAGE_LICENSE", "IDD_PAGE_SETTING",
                                        "IDD_PAGE_CONFIRM", "IDD_PAGE_INSTALL", "IDD_PAGE_FINISH"};
    OrvaDialogTemplate templates[6];
    // 292 units high: the settings page's last row (the service's, with the
    // reason a grey box gives) lies below the port's, and its rows of
    // fields are as high as the desktop's entries.
    for (size_t i = 0; i < 6; ++i) templates[i] = {names[i], 0, 350, 292, "", style, 0, "ＭＳ Ｐゴシック", 8};
    RegisterDialogTemplates(instance, templates, 6);
    static const OrvaImageResource images[] = {
        {"IDI_IST_BPM_TOP", 0, IMAGE_BITMAP, 396, 112},
        {"IDI_IST_ICO_MAIN", 0, IMAGE_ICON, 48, 48},
    };
    RegisterImageResources(instance, images, sizeof images / sizeof images[0]);
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The resources a Win32 program carries in its file.
    registerInstallerResources(instance);
    WizardInstaller wizard;
    wizard.setProductTitle(PRODUCT_TITLE);
    wizard.setProductTitleEnglish(PRODUCT_TITLE_ENGLISH);
    wizard.setProductShortName(PRODUCT_SHORT_NAME);
    wizard.createPages(instance);
    // The window and the desktop's task list show the wizard's own icon.
    orva3::windows::Image icon;
    icon.load(instance, "IDI_IST_ICO_MAIN", IMAGE_ICON, 48, 48, LR_DEFAULTCOLOR);
    wizard.show(instance, PRODUCT_TITLE + "　－インストーラー－", nullptr, 0, icon.getIcon() ? &icon : nullptr);
    return 0;
}
