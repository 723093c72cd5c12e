#include "UnInstallerMain.h"

#include "../removal/UnInstallerGlobals.h"
#include "UtilityWizard.h"
#include "WizardUnInstaller.h"
#include "orva3/windows/Image/Image.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    {
        WizardUnInstaller wizard(instance);
        // The window and the desktop's task list show the wizard's own icon.
        orva3::windows::Image icon;
        icon.load(instance, "IDI_UST_ICO_MAIN", IMAGE_ICON, 48, 48, LR_DEFAULTCOLOR);
        wizard.show(instance, "ORVA FTPサーバ　－アンインストーラー－", nullptr, 0, icon.getIcon() ? &icon : nullptr);
        // Only after Finish. The programs take their run-time libraries from
        // the system, so the bin folder holds none of them to delete.
        if (uninstallFinished) UtilityWizard::deleteSelf();
    }
    return 0;
}
