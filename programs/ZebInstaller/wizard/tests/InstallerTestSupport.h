#pragma once
// A distribution medium and an installation target in a temporary folder:
//
//   <temp>/medium/data/appProg   bin (ZebInstaller, OrvaFtpServer,
//                                ZebUnInstaller), cnf, res
//   <temp>/medium/data/appData   cnf, dat, hlp, ftproot
//   <temp>/home                  HOME and the XDG folders of the run
//
// The working directory is the medium's bin folder, as the launcher sets it,
// and the install settings point below <temp>/target. Everything is put
// back after each test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <win32/path.h>

#include "../InstallerGlobals.h"

namespace installer_test {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<missing>";
}

inline void writeFile(const fs::path& path, const std::string& content, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// The Win32 form of a Linux path.
inline std::string win(const fs::path& path) {
    std::string out;
    win32::fromLinuxPath(path.string(), out);
    return out;
}

// Every entry below a folder, relative, "/" after folders.
inline std::vector<std::string> entriesBelow(const fs::path& root) {
    std::vector<std::string> entries;
    if (!fs::exists(root)) return entries;
    for (const auto& e : fs::recursive_directory_iterator(root))
        entries.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    std::sort(entries.begin(), entries.end());
    return entries;
}

class InstallerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orva-install-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        temp = pattern;
        medium = temp / "medium";
        writeFile(medium / "data/appProg/bin/ZebInstaller", "installer", true);
        writeFile(medium / "data/appProg/bin/OrvaFtpServer", "server", true);
        writeFile(medium / "data/appProg/bin/ZebUnInstaller", "uninstaller", true);
        fs::create_directories(medium / "data/appProg/cnf");
        writeFile(medium / "data/appProg/res/zeb1.ico", "icon");
        writeFile(medium / "data/appData/cnf/LogMessage.xml", "<messages/>");
        fs::create_directories(medium / "data/appData/dat");
        writeFile(medium / "data/appData/hlp/ZebMainFrame.htm", "<html></html>");
        fs::create_directories(medium / "data/appData/ftproot");
        fs::create_directories(temp / "home");

        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd = cwd;
        ASSERT_EQ(chdir((medium / "data/appProg/bin").c_str()), 0);
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            if (value) savedEnvironment[name] = value;
        }
        // Root gets the system's folders: the first XDG_DATA_DIRS folder.
        setenv("HOME", (temp / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (temp / "home/share").c_str(), 1);
        setenv("XDG_DATA_DIRS", (temp / "home/share").c_str(), 1);

        installProgramDir = win(temp / "target/program");
        installDataDir = win(temp / "target/data");
        installRootDir = win(temp / "target/data/ftproot");
        installPort = 2121;
        installAnonymous = false;
        installFailures.clear();
    }

    void TearDown() override {
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            auto saved = savedEnvironment.find(name);
            if (saved == savedEnvironment.end())
                unsetenv(name);
            else
                setenv(name, saved->second.c_str(), 1);
        }
        std::error_code ignored;
        fs::permissions(temp, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(temp, ignored);
    }

    fs::path startMenu() const { return temp / "home/share/applications" / reinterpret_cast<const char*>(u8"ORVA FTPサーバ"); }

    fs::path temp;
    fs::path medium;
    std::string savedCwd;
    std::map<std::string, std::string> savedEnvironment;
};

}  // namespace installer_test
