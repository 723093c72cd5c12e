#pragma once
// Helpers of the wizard programs' pages.
//
// Both wizards rely on drawBanner from their pages' WM_PAINT handlers: the
// program's banner bitmap stretched over the given rectangle (610 x 65 at
// the top of every page). Each program defines bannerBitmapName, the name
// of its own bitmap resource, as a program-wide text built at start-up
// ("IDI_IST_BPM_TOP" in the setup wizard, "IDI_UST_BPM_TOP" in the removal
// wizard) and registers the bitmap with its other resources; the desktop
// view draws it from the program's res folder, <name>.bmp beside bin
// (dist/appProg/res; scripts/gen_wizard_images.py makes one).
#include <string>
#include <vector>
#include <win32/gdi.h>

class UtilityWizard {
public:
    UtilityWizard() = delete;

    // Defined by each wizard program.
    static std::string bannerBitmapName;

    // Loads the bitmap anew from the window's module and draws it stretched
    // into (x, y, width, height) of dc; draws nothing when it cannot be
    // loaded.
    static void drawBanner(HWND window, HDC dc, int x, int y, int width, int height);

    // The items as lines of a finish page's text, each after "\r\n・"; past
    // the first eight the rest are counted ("（ほか%d件）"), so that the
    // text stays on the page.
    static std::string listLines(const std::vector<std::string>& items);

    // A finish page's sheet: Cancel is greyed beside Finish, since nothing
    // is left to cancel.
    static void disableCancel(HWND page);

    // The removal wizard's helpers, defined by that program alone: the
    // running-server check, the VirtualStore shadows of the installed
    // folders, the menu clean-up and the deletion of its own file.

    // A running process has the path (compared where both really lead) as
    // its program file.
    static bool isProgramRunning(std::string path);
    // The server's single-instance lock is held: a server program runs,
    // wherever it was started from.
    static bool isServerLockHeld();
    // The path begins with the special folder's path ("/" for "\" in both,
    // letter case counting; the folder itself counts). False when the shell
    // cannot give the folder.
    static bool isUnderProgramFiles(std::string path);
    static bool isUnderCommonAppData(std::string path);
    // The path's mirror below LOCALAPPDATA's "VirtualStore", with "/"
    // separators; empty when the variable or the folder is not there.
    static std::string getProgramFilesVirtualStorePath(std::string path);
    static std::string getCommonAppDataVirtualStorePath(std::string path);
    // Deletes the installation's own entries of the named menu folder (each
    // entry that opens a file in its program or data folder; another
    // installation's stay), then the folder when nothing else is left in it.
    static void deleteStartMenuEntries(std::string folderName, std::string programDir, std::string dataDir);
    // Deletes the wizard's own program file, when the file at its path is
    // still the one that runs (a reinstall may have put another there since);
    // always 0.
    static int deleteSelf();
    // Linux lets a program's file go while it runs: the file is deleted at
    // once and no script waits for the wizard's end, but only while it is
    // the running program's own file (same device and inode). 1 when it was
    // deleted.
    static int deleteFileByBatch(std::string path);
};
