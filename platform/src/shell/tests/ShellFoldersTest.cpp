// Special folders: the XDG rules for a user, the system folders for root,
// and the item list and path the shell calls answer for them.
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <win32/path.h>
#include <win32/shell.h>

#include "../ShellFolders.h"
#include "gtest/gtest.h"

using win32::shell::FolderContext;
using win32::shell::specialFolder;

namespace {

// Checks the folder rules on both sides without touching the real account, then the shell calls
// against the process that runs the tests. context builds a made-up user or root with its own
// variables, and the table tests pass it to specialFolder. The later tests use the overload
// without a context, so what they expect depends on who runs them.
FolderContext context(bool root, std::map<std::string, std::string> variables) {
    FolderContext c;
    c.root = root;
    c.home = "/home/zeb/";
    c.variable = [variables](const char* name) {
        auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
    };
    return c;
}

}  // namespace

// The home folder and one XDG_DATA_HOME end in "/", and the results must not contain a double
// slash: "/data/zeb/" gives "/data/zeb/applications". A relative XDG_DATA_HOME is ignored in
// favour of the default below home, and XDG_DATA_DIRS has no effect for a user.
TEST(SpecialFolders, UserFoldersFollowTheXdgRules) {
    struct Case {
        std::map<std::string, std::string> variables;
        int csidl;
        const char* expected;
    } cases[] = {
        {{}, CSIDL_PROGRAMS, "/home/zeb/.local/share/applications"},
        {{}, CSIDL_PROGRAM_FILES, "/home/zeb/.local/opt"},
        {{}, CSIDL_COMMON_APPDATA, "/home/zeb/.local/share"},
        {{{"XDG_DATA_HOME", "/data/zeb/"}}, CSIDL_PROGRAMS, "/data/zeb/applications"},
        {{{"XDG_DATA_HOME", "/data/zeb"}}, CSIDL_COMMON_APPDATA, "/data/zeb"},
        {{{"XDG_DATA_HOME", "relative/data"}}, CSIDL_PROGRAMS, "/home/zeb/.local/share/applications"},
        {{{"XDG_DATA_DIRS", "/sys/data"}}, CSIDL_PROGRAMS, "/home/zeb/.local/share/applications"},
        {{}, CSIDL_DESKTOP, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(specialFolder(c.csidl, context(false, c.variables)), c.expected) << c.csidl;
}

// From "relative:/srv/share/:/usr/share" the first absolute entry counts, without its trailing
// slash. XDG_DATA_HOME must not move the folders of root.
TEST(SpecialFolders, RootGetsTheSystemFolders) {
    struct Case {
        std::map<std::string, std::string> variables;
        int csidl;
        const char* expected;
    } cases[] = {
        {{}, CSIDL_PROGRAMS, "/usr/local/share/applications"},
        {{{"XDG_DATA_DIRS", "relative:/srv/share/:/usr/share"}}, CSIDL_PROGRAMS, "/srv/share/applications"},
        {{{"XDG_DATA_HOME", "/data/root"}}, CSIDL_PROGRAMS, "/usr/local/share/applications"},
        {{}, CSIDL_PROGRAM_FILES, "/opt"},
        {{{"XDG_DATA_HOME", "/data/root"}}, CSIDL_COMMON_APPDATA, "/var/opt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(specialFolder(c.csidl, context(true, c.variables)), c.expected) << c.csidl;
}

// The expected path comes from specialFolder for the same process, so the test holds for a user
// and for root alike.
TEST(SpecialFolders, SHGetSpecialFolderLocationAnswersTheFolderAsAWin32Path) {
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_PROGRAM_FILES, CSIDL_COMMON_APPDATA}) {
        LPITEMIDLIST list = nullptr;
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, csidl, &list), S_OK) << csidl;
        char path[MAX_PATH];
        ASSERT_TRUE(SHGetPathFromIDListA(list, path));
        ILFree(list);
        std::string expected;
        ASSERT_TRUE(win32::fromLinuxPath(specialFolder(csidl), expected));
        EXPECT_EQ(std::string(path), expected);
        EXPECT_EQ(std::string(path).substr(0, 3), "C:\\");
        EXPECT_NE(std::string(path).back(), '\\');
    }
    // A non-null marker shows that the failed call resets the output.
    LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list), E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
}

TEST(SpecialFolders, IsUserAnAdminAnswersForRootAsTheFoldersDo) {
    EXPECT_EQ(IsUserAnAdmin() != FALSE, ::geteuid() == 0);
    // Only root gets "/opt"; a user gets a folder below home. Both answers must therefore agree on
    // who is running.
    EXPECT_EQ(IsUserAnAdmin() != FALSE, specialFolder(CSIDL_PROGRAM_FILES) == "/opt");
}
