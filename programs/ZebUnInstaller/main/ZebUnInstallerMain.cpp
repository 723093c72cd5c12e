// ZebUnInstaller: the removal wizard. Started from its menu entry in the
// installed program folder's "bin" folder; takes no arguments.
#include "../wizard/UnInstallerMain.h"
#include "../wizard/UnInstallerResources.h"

int main()
{
    registerUnInstallerResources(nullptr);
    return WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
}
