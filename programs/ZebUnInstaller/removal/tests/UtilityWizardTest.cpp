// The removal wizard's helpers: the running-server check (by the program
// file's real path, and by the server's single-instance lock), the
// VirtualStore shadows, the menu clean-up and the deletion of a file.
#include "UtilityWizard.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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

TEST_F(UtilityWizardTest, TheMenuCleanUpDeletesTheThreeEntriesAndAFolderLeftEmpty)
{
    const std::string folder = UtilityShell::getProgramsPath() + "\\ORVA FTPサーバ";
    std::string folderLinux;
    ASSERT_TRUE(win32::toLinuxPath(folder, folderLinux));
    ASSERT_EQ(folderLinux.compare(0, root.size(), root), 0) << folderLinux;
    const auto fill = [&](bool withUsersEntry) {
        std::filesystem::create_directories(folderLinux);
        for (const char* entry : {"ORVA_FTPサーバ.desktop", "アンインストーラー.desktop", "ヘルプ.desktop"}) {
            std::string name;
            ASSERT_TRUE(win32::toLinuxPath(folder + "\\" + entry, name));
            std::ofstream(name) << "[Desktop Entry]\n";
        }
        if (withUsersEntry) std::ofstream(folderLinux + "/mine.desktop") << "mine";
    };

    fill(true);
    UtilityWizard::deleteStartMenuFolder("ORVA FTPサーバ");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folderLinux))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"mine.desktop"});

    std::filesystem::remove(folderLinux + "/mine.desktop");
    fill(false);
    UtilityWizard::deleteStartMenuFolder("ORVA FTPサーバ");
    EXPECT_FALSE(std::filesystem::exists(folderLinux));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folderLinux).parent_path()));
    UtilityWizard::deleteStartMenuFolder("ORVA FTPサーバ");  // nothing left: no effect
}

TEST_F(UtilityWizardTest, AFileIsDeletedAtOnce)
{
    makeFile("bin/ZebUnInstaller", "wizard");
    makeDir("bin/folder");
    EXPECT_EQ(UtilityWizard::deleteFileByBatch(win("bin/ZebUnInstaller")), 1);
    EXPECT_FALSE(exists("bin/ZebUnInstaller"));
    EXPECT_EQ(UtilityWizard::deleteFileByBatch(win("bin/ZebUnInstaller")), 0);
    EXPECT_EQ(UtilityWizard::deleteFileByBatch(win("bin/folder")), 0);
    EXPECT_TRUE(exists("bin/folder"));
    EXPECT_EQ(UtilityWizard::deleteFileByBatch(""), 0);
}
