// The wizards' shell operations: the special folders the settings page
// starts from and the shortcut files of the Start-menu folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <win32/path.h>

#include "gtest/gtest.h"
#include "orva3/windows/Shell/UtilityShell.h"

using orva3::UtilityShell;

namespace {

// Gives an empty string for a path that does not convert, so opening the result then fails and the
// text checks fail with it.
std::string linuxOf(const std::string& win32Path) {
    std::string out;
    return win32::toLinuxPath(win32Path, out) ? out : "";
}

}  // namespace

TEST(UtilityShell, SpecialFoldersAreAbsoluteWin32PathsWithoutATrailingBackslash) {
    for (const std::string& path :
         {UtilityShell::getProgramsPath(), UtilityShell::getProgramFilesPath(), UtilityShell::getCommonAppDataPath()}) {
        // Asserted first because the checks below read the first three characters and the last
        // one; a bare "C:\" has exactly 3 and is refused as well.
        ASSERT_GT(path.size(), 3u);
        EXPECT_EQ(path.substr(0, 3), "C:\\");
        EXPECT_NE(path.back(), '\\');
    }
    // 13 is the backslash plus the 12 letters of "applications".
    EXPECT_EQ(UtilityShell::getProgramsPath().substr(UtilityShell::getProgramsPath().size() - 13), "\\applications");
}

TEST(UtilityShell, CreateShortcutWritesTheEntryAndReportsAMissingFolder) {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char name[] = "/tmp/orva-shortcut-XXXXXX";
    std::string folder = mkdtemp(name);
    std::string win;
    ASSERT_TRUE(win32::fromLinuxPath(folder, win));
    std::filesystem::create_directory(folder + "/bin");
    std::ofstream(folder + "/bin/OrvaFtpServer") << "x";
    std::filesystem::permissions(folder + "/bin/OrvaFtpServer", std::filesystem::perms::owner_all);

    std::string link = win + "\\ORVA_FTPサーバ.desktop";
    EXPECT_EQ(UtilityShell::createShortcut(win + "\\bin\\OrvaFtpServer", link, "",
                                           "ORVA FTPサーバプログラムのショートカット", win + "\\bin", 1, 0, "", 0),
              S_OK);
    std::ifstream in(linuxOf(link));
    std::stringstream text;
    text << in.rdbuf();
    // The newline in the searched text proves that nothing follows the target, so the empty
    // arguments added nothing to the line.
    EXPECT_NE(text.str().find("Exec=" + folder + "/bin/OrvaFtpServer\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Path=" + folder + "/bin\n"), std::string::npos);
    EXPECT_EQ(text.str().find("Icon="), std::string::npos) << "no icon path: the target's own icon";

    // The folder "no" was never made, so the link object is filled normally and the error comes
    // from the save, the last step.
    EXPECT_EQ(UtilityShell::createShortcut(win + "\\bin\\OrvaFtpServer", win + "\\no\\such.desktop", "", "", "", 1, 0,
                                           "", 0),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // The checks on the shortcuts are EXPECTs, which do not end the test, so the folder is removed
    // even when one of them fails.
    std::filesystem::remove_all(folder);
}
