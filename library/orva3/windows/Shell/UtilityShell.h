#pragma once
// Shell operations of the two wizards: the paths of three special folders
// and, for the setup wizard, shortcut files.
//
// Both wizards rely on: the folder paths in the Win32 form ("C:\..."), with
// no trailing backslash, empty when the shell cannot give them; on Linux
// they are the XDG folders of the user running the wizard, or the system's
// folders for root (win32/shell.h says which).
//
// Shortcuts are freedesktop desktop entries here: both wizards name a
// shortcut file with the Win32 shortcut's name and ".desktop" in place of
// ".lnk" ("ORVA_FTPサーバ.desktop", "ヘルプ.desktop",
// "アンインストーラー.desktop" in the Start-menu folder "ORVA FTPサーバ").
// No state; any thread may call these.
#include <string>
#include <win32/shelllink.h>

namespace orva3 {

class UtilityShell {
public:
    UtilityShell() = delete;

    // The Start menu's Programs folder (the applications folder here).
    static std::string getProgramsPath();
    static std::string getProgramFilesPath();
    // The application-data folder shared by all users.
    static std::string getCommonAppDataPath();

    // Writes the shortcut file linkPath (replacing one of that name) that
    // opens target with the arguments in the working folder. Empty
    // arguments, description and icon path are left out of the shortcut; a
    // hotkey of 0 sets none; the working folder and the show command are
    // always set. Answers the result of the last step that ran: the save's
    // when all went well, else that of the first step that failed (making
    // the shell-link object, setting its target, asking for its file
    // interface). COM is initialised for the calling thread for the length
    // of the call.
    static HRESULT createShortcut(std::string target, std::string linkPath, std::string arguments,
                                  std::string description, std::string workingDirectory, int showCommand,
                                  WORD hotkey, std::string iconPath, int iconIndex);
    // The target (Win32 form) of the shortcut file linkPath; empty when it
    // cannot be read or names none (a link is not followed).
    static std::string getShortcutTarget(std::string linkPath);

private:
    static std::string getSpecialFolderPath(int folder);
};

}  // namespace orva3
