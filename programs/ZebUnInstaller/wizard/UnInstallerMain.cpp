#include "UnInstallerMain.h"

#include "../removal/UnInstallerGlobals.h"
#include "UtilityWizard.h"
#include "WizardUnInstaller.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    {
        WizardUnInstaller wizard(instance);
        wizard.show(instance, "ORVA FTPサーバ　－アンインストーラー－", nullptr, 0, nullptr);
        // Only after Finish. The programs take their run-time libraries from
        // the system, so the bin folder holds none of them to delete.
        if (uninstallFinished) UtilityWizard::deleteSelf();
    }
    return 0;
}
