// ZebUnInstaller: the removal wizard. Started from its menu entry in the
// installed program folder's "bin" folder; takes no arguments.
#include <win32/user.h>

#include "../removal/UnInstallerGlobals.h"
#include "../wizard/UnInstallerResources.h"
#include "../wizard/WizardUnInstaller.h"
#include "UtilityWizard.h"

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

int main()
{
    registerUnInstallerResources(nullptr);
    return WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
}
