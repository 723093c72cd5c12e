#pragma once
// Which folders the removal may delete in. The installation record names the
// program and data folders, but the record is a file anybody may edit or
// damage: before anything is deleted the wizard makes sure that the folders
// are the installation it was started from and not a place that holds
// everything else. Links are never followed into: what a link leads to was
// not installed where the link is.
#include <string>

class UtilityRemoval {
public:
    UtilityRemoval() = delete;

    // The path (a trailing separator ignored) is a symbolic link itself.
    static bool isLink(const std::string& path);
    // "/", a folder directly under it, the home folder or a folder above it:
    // by the path as written and by the place it really leads to. A path
    // that leads nowhere one can tell counts as protected.
    static bool isProtected(const std::string& path);
    // The wizard's program file lies in the "bin" subfolder of the folder,
    // both compared by the places they really are.
    static bool isOwnProgramFolder(const std::string& programDir, const std::string& wizardPath);
    // Both folders of the record absolute, existing folders, no link and not
    // protected, and the program folder the one the wizard runs from.
    static bool canRemove(const std::string& programDir, const std::string& dataDir,
                          const std::string& wizardPath);
    // The wizard's own program file as it was started.
    static std::string getProgramPath();
    // The folder that holds the wizard's program file (its "bin" folder).
    static std::string getProgramFolder();
};
