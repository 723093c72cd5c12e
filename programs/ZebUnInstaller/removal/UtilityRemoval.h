#pragma once
// Which folders the removal may delete in. The installation record names the
// program and data folders, but the record is a file anybody may edit or
// damage: before anything is deleted the wizard makes sure that the folders
// are the installation it was started from and not a place that holds
// everything else (ProtectedFolders). Links are never followed into and never
// removed: what a link leads to was not installed where the link is, and the
// link itself may be somebody's way to another disk.
#include <string>

class UtilityRemoval {
public:
    UtilityRemoval() = delete;

    // The path (a trailing separator ignored) is a symbolic link itself.
    static bool isLink(const std::string& path);
    // The wizard's program file lies in the "bin" subfolder of the folder,
    // both compared by the places they really are.
    static bool isOwnProgramFolder(const std::string& programDir, const std::string& wizardPath);
    // The data folder holds the installation's own settings: cnf/config.xml
    // as the setup wizard writes it (a file, no link on the way from the
    // folder, that reads as the server's settings). A folder of somebody's
    // files that a damaged record names has none.
    static bool holdsInstallation(const std::string& dataDir);
    // Both folders of the record absolute, no link and not protected, the
    // program folder the one the wizard runs from and the data folder one
    // that holds the installation, or none at all (half an installation,
    // whose data folder is gone).
    static bool canRemove(const std::string& programDir, const std::string& dataDir,
                          const std::string& wizardPath);
    // Removes the folder when it is an empty directory; never a link and
    // never a mount point.
    static bool removeEmptyFolder(const std::string& path);
    // The wizard's own program file as it was started.
    static std::string getProgramPath();
    // The folder that holds the wizard's program file (its "bin" folder).
    static std::string getProgramFolder();
};
