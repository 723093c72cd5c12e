// The removal wizard's helpers: the running-server check (by the program
// file's real path, and by the server's single-instance lock), the
// VirtualStore shadows, the menu clean-up of one installation's entries and
// the deletion of the running program's file.
#include "UtilityWizard.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include <win32/sync.h>

#include "RemovalFolder.h"
#include "orva3/windows/Shell/UtilityShell.h"

extern char** environ;

using orva3::UtilityShell;

namespace {

// The part of a special folder's path from its last separator on, with "/".
std::string tailOf(const std::string& folder)
{
    return "/" + folder.substr(folder.rfind('\\') + 1);
}

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A program started from a given file, ended with the object.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& file)
    {
        std::string program = file;
        std::string seconds = "60";
        char* argv[] = {program.data(), seconds.data(), nullptr};
        started = posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv, environ) == 0;
    }
    ~RunningProgram() { stop(); }
    void stop()
    {
        if (!started) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        started = false;
    }
    bool started = false;

private:
    pid_t pid = 0;
};

class UtilityWizardTest : public RemovalFolder {};

}  // namespace

TEST_F(UtilityWizardTest, ARunningServerIsFoundByWhereItsProgramFileReallyIs)
{
    makeDir("apps/prog/bin");
    std::filesystem::copy_file("/bin/sleep", lx("apps/prog/bin/OrvaFtpServer"));
    makeDir("apps/other/bin");
    std::filesystem::copy_file("/bin/sleep", lx("apps/other/bin/OrvaFtpServer"));
    makeLink(lx("apps/prog"), "proglink");
    const std::string server = win("apps/prog/bin/OrvaFtpServer");
    EXPECT_FALSE(UtilityWizard::isProgramRunning(server));

    RunningProgram running(lx("apps/prog/bin/OrvaFtpServer"));
    ASSERT_TRUE(running.started);
    EXPECT_TRUE(UtilityWizard::isProgramRunning(server));
    EXPECT_TRUE(UtilityWizard::isProgramRunning(win("proglink/bin/OrvaFtpServer")));
    EXPECT_TRUE(UtilityWizard::isProgramRunning(win("apps/other/../prog/bin/OrvaFtpServer")));
    EXPECT_FALSE(UtilityWizard::isProgramRunning(win("apps/other/bin/OrvaFtpServer")));
    EXPECT_FALSE(UtilityWizard::isProgramRunning(win("apps/prog/bin/orvaftpserver")));
    EXPECT_FALSE(UtilityWizard::isProgramRunning(""));

    running.stop();
    EXPECT_FALSE(UtilityWizard::isProgramRunning(server));
}

TEST_F(UtilityWizardTest, TheServersSingleInstanceLockCountsAsARunningServer)
{
    EXPECT_FALSE(UtilityWizard::isServerLockHeld());
    HANDLE lock = CreateMutexA(nullptr, TRUE, "__MUTEX_ORVA_ZEB:ORVA FTP Server");
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(UtilityWizard::isServerLockHeld());
    ReleaseMutex(lock);
    CloseHandle(lock);
    EXPECT_FALSE(UtilityWizard::isServerLockHeld());
}

TEST_F(UtilityWizardTest, ShadowsMirrorAFolderUnderItsSpecialFolderBelowTheVirtualStore)
{
    struct Folder {
        std::string special;
        bool (*isUnder)(std::string);
        std::string (*shadow)(std::string);
    };
    const Folder folders[] = {
        {UtilityShell::getProgramFilesPath(), &UtilityWizard::isUnderProgramFiles,
         &UtilityWizard::getProgramFilesVirtualStorePath},
        {UtilityShell::getCommonAppDataPath(), &UtilityWizard::isUnderCommonAppData,
         &UtilityWizard::getCommonAppDataVirtualStorePath},
    };
    ::setenv("LOCALAPPDATA", "C:\\Users\\u1\\AppData\\Local", 1);
    const std::string store = "C:/Users/u1/AppData/Local/VirtualStore";
    for (const Folder& f : folders) {
        ASSERT_FALSE(f.special.empty());
        const std::string tail = tailOf(f.special);
        EXPECT_TRUE(f.isUnder(f.special + "\\Orva\\OrvaFtpServer")) << f.special;
        EXPECT_EQ(f.shadow(f.special + "\\Orva\\OrvaFtpServer"), store + tail + "/Orva/OrvaFtpServer");
        // No separator needs to follow the folder's name.
        EXPECT_TRUE(f.isUnder(f.special + " (x86)\\Orva\\OrvaFtpServer"));
        EXPECT_EQ(f.shadow(f.special + " (x86)\\Orva\\OrvaFtpServer"), store + tail + " (x86)/Orva/OrvaFtpServer");
        EXPECT_TRUE(f.isUnder(f.special));
        EXPECT_TRUE(f.isUnder(f.special + "/Orva"));
        // Letter case counts.
        std::string lower = f.special;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        ASSERT_NE(lower, f.special);
        EXPECT_FALSE(f.isUnder(lower + "\\Orva\\OrvaFtpServer"));
        EXPECT_FALSE(f.isUnder(win("elsewhere/Orva")));
        EXPECT_FALSE(f.isUnder(""));
    }

    ::unsetenv("LOCALAPPDATA");
    for (const Folder& f : folders) EXPECT_EQ(f.shadow(f.special + "\\Orva\\OrvaFtpServer"), "");
}

// Two installations share the menu folder: each removal deletes the entries
// that open its own files, never another's, a person's own or a link.
TEST_F(UtilityWizardTest, TheMenuCleanUpDeletesOnlyTheInstallationsOwnEntries)
{
    const std::string folder = UtilityShell::getProgramsPath() + "\\ORVA FTPサーバ";
    std::string folderLinux;
    ASSERT_TRUE(win32::toLinuxPath(folder, folderLinux));
    ASSERT_EQ(folderLinux.compare(0, root.size(), root), 0) << folderLinux;
    std::filesystem::create_directories(folderLinux);
    struct Entry {
        const char* name;
        std::string target;
    } entries[] = {
        {"ORVA_FTPサーバ", win("a/prog/bin/OrvaFtpServer")},
        {"アンインストーラー", win("a/prog/bin/ZebUnInstaller")},
        {"ヘルプ", win("a/data/hlp/ZebMainFrame.htm")},
        {"ORVA_FTPサーバ (2)", win("b/prog/bin/OrvaFtpServer")},
        {"ヘルプ (2)", win("b/data/hlp/ZebMainFrame.htm")},
        {"mine", win("a/prog-not-this/tool")},  // a person's, beside a folder of the same beginning
    };
    for (const Entry& e : entries)
        ASSERT_EQ(S_OK, UtilityShell::createShortcut(e.target, folder + "\\" + e.name + ".desktop", "", "", "",
                                                     SW_SHOWNORMAL, 0, "", 0));
    std::filesystem::create_symlink(folderLinux + "/" + utf8(u8"ORVA_FTPサーバ.desktop"), folderLinux + "/link.desktop");
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folderLinux))
            found.insert(entry.path().filename().string());
        return found;
    };

    UtilityWizard::deleteStartMenuEntries("ORVA FTPサーバ", win("a/prog"), win("a/data"));
    EXPECT_EQ(names(), (std::set<std::string>{utf8(u8"ORVA_FTPサーバ (2).desktop"), utf8(u8"ヘルプ (2).desktop"),
                                              "mine.desktop", "link.desktop"}));
    UtilityWizard::deleteStartMenuEntries("ORVA FTPサーバ", win("b/prog"), win("b/data"));
    EXPECT_EQ(names(), (std::set<std::string>{"mine.desktop", "link.desktop"}));

    std::filesystem::remove(folderLinux + "/mine.desktop");
    std::filesystem::remove(folderLinux + "/link.desktop");
    UtilityWizard::deleteStartMenuEntries("ORVA FTPサーバ", win("b/prog"), win("b/data"));
    EXPECT_FALSE(std::filesystem::exists(folderLinux));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folderLinux).parent_path()));
}

// The wizard deletes its own file at the end, by its path: only while the
// file there is still the one that runs. A reinstall may have put a new
// program there since, which stays.
TEST_F(UtilityWizardTest, AFileIsDeletedAtOnceOnlyWhileItIsTheRunningProgram)
{
    // This test program stands for the wizard: a second name of its own
    // file is the running program, a copy of it is not.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string sameFile = std::string(self) + ".running-" + std::to_string(::getpid());
    ASSERT_EQ(0, ::link(self, sameFile.c_str())) << sameFile;
    std::string sameFileWin;
    ASSERT_TRUE(win32::fromLinuxPath(sameFile, sameFileWin));
    makeDir("bin/folder");
    std::filesystem::copy_file(self, lx("bin/ZebUnInstaller"));

    EXPECT_EQ(UtilityWizard::deleteFileByBatch(win("bin/ZebUnInstaller")), 0);
    EXPECT_TRUE(exists("bin/ZebUnInstaller"));
    EXPECT_EQ(UtilityWizard::deleteFileByBatch(sameFileWin), 1);
    EXPECT_FALSE(std::filesystem::exists(sameFile));
    EXPECT_EQ(UtilityWizard::deleteFileByBatch(sameFileWin), 0);
    EXPECT_EQ(UtilityWizard::deleteFileByBatch(win("bin/folder")), 0);
    EXPECT_TRUE(exists("bin/folder"));
    EXPECT_EQ(UtilityWizard::deleteFileByBatch(""), 0);
}
