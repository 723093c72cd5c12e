// The folders neither wizard installs into or removes from. The rule is
// probed on places alone: no test ever points a wizard at a real system
// folder.
#include "../ProtectedFolders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <win32/path.h>

namespace fs = std::filesystem;

namespace {

std::string winPath(const std::string& linuxPath)
{
    std::string path;
    win32::fromLinuxPath(linuxPath, path);
    return path;
}

// A scratch folder with HOME pointed into it.
class ProtectedFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orva-protected-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        const char* home = std::getenv("HOME");
        if (home) savedHome = home;
        fs::create_directories(root + "/home/apps");
        ::setenv("HOME", (root + "/home").c_str(), 1);
    }
    void TearDown() override
    {
        if (savedHome) ::setenv("HOME", savedHome->c_str(), 1);
        else ::unsetenv("HOME");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string root;
    std::optional<std::string> savedHome;
};

}  // namespace

TEST(ProtectedPlaces, TheMachinesTopTheSystemHierarchyAndHomesAreProtected)
{
    const std::vector<std::string> homes = {"/home/alice", "/var/lib/postgresql", "/srv/ftp/users/bob"};
    struct Case {
        const char* place;
        bool isProtected;
    } cases[] = {
        {"/", true},
        {"/boot", true},
        {"/lib", true},
        {"/lib64", true},
        {"/opt", true},
        {"/srv", true},
        {"/home", true},
        {"/tmp", true},
        {"/usr", true},
        {"/usr/", true},
        {"/usr/local", true},
        {"/usr/share", true},
        {"/usr/bin", true},
        {"/etc/ssl", true},
        {"/var/lib", true},
        {"/var/opt", true},
        {"/var/tmp", true},
        {"//usr//./local/", true},
        // Homes and every folder above one.
        {"/home/alice", true},
        {"/home/alice/", true},
        {"/var/lib/postgresql", true},
        {"/srv/ftp", true},
        {"/srv/ftp/users", true},
        {"/srv/ftp/users/bob", true},
        // Below those, an installation may go.
        {"/opt/Orva", false},
        {"/opt/Orva/OrvaFtpServer", false},
        {"/var/opt/Orva", false},
        {"/usr/local/Orva", false},
        {"/var/lib/orva", false},
        {"/home/alice/Orva", false},
        {"/home/alicex", false},
        {"/srv/ftp/users/bob/ftproot", false},
        {"/srv/www", false},
        // Not a place one can tell.
        {"", true},
        {"relative/path", true},
        {"/opt/../usr", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProtectedFolders::isProtectedPlace(c.place, homes), c.isProtected) << c.place;
}

TEST(ProtectedPlaces, TheUserDatabasesHomesAndHomeAreAmongTheHomeFolders)
{
    const std::vector<std::string> homes = ProtectedFolders::homeFolders();
    setpwent();
    for (passwd* entry = getpwent(); entry != nullptr; entry = getpwent()) {
        std::string home = entry->pw_dir ? entry->pw_dir : "";
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        // The product's own service user (a machine with the package has
        // it) is no person: its home is an installation's data folder.
        if (home.empty() || home[0] != '/' || std::string(entry->pw_name) == ProtectedFolders::SERVICE_USER)
            continue;
        EXPECT_NE(std::find(homes.begin(), homes.end(), home), homes.end()) << entry->pw_name << " " << home;
    }
    endpwent();
}

TEST_F(ProtectedFoldersTest, APathIsJudgedAsWrittenAndWhereItLeads)
{
    fs::create_directories(root + "/data");
    fs::create_symlink("/usr", root + "/home/apps/tools");
    fs::create_symlink("/usr/local", root + "/local-link");
    fs::create_symlink(root + "/home", root + "/homelink");
    fs::create_symlink(root + "/loop", root + "/loop");
    struct Case {
        std::string path;
        bool isProtected;
    } cases[] = {
        {"C:\\", true},
        {"C:/", true},
        {"C:\\usr", true},
        {"C:\\usr\\..\\etc", true},
        {winPath(root + "/home"), true},          // HOME
        {winPath(root + "/home") + "\\", true},
        {winPath(root), true},                    // above HOME
        {winPath(root + "/homelink"), true},      // leads to HOME
        {winPath(root + "/home/apps/tools"), true},  // leads to /usr
        {winPath(root + "/local-link"), true},       // leads to /usr/local
        {winPath(root + "/loop/x"), true},           // leads nowhere one can tell
        {winPath(root + "/home/apps"), false},
        {winPath(root + "/data"), false},
        {winPath(root + "/data/not-yet"), false},
        {"D:\\Orva", true},
        {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ProtectedFolders::isProtected(c.path), c.isProtected) << c.path;
}
