/*
 * Defines the shared removal state, empty and unfinished at start, and a bitmap name.
 */
#include "UnInstallerGlobals.h"

#include "UtilityWizard.h"

std::string uninstallProgramDir;
std::string uninstallDataDir;
std::string uninstallMovedFrom;
std::vector<std::string> uninstallKept;
bool uninstallFinished = false;

std::string UtilityWizard::bannerBitmapName = "IDI_UST_BPM_TOP";
