// The removal thread's work, run on the test's own thread: one status text
// and one step per deleted entry, exactly the eight installed subfolders of
// a folder, the folder and the one above it only when empty, links deleted
// as links, protected folders never entered, and the whole run.
#include "../ThreadUnInstall.h"

#include <sys/mount.h>

#include <algorithm>
#include <win32/comctl.h>

#include "../UnInstallerGlobals.h"
#include "RemovalFolder.h"
#include "UtilityWizard.h"
#include "orva3/file/FileSystem.h"
#include "orva3/file/PathOnDisk.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Control/Progress.h"
#include "orva3/windows/Shell/UtilityShell.h"

namespace {

// A window with a status label and a progress bar, recording every text the
// label is given.
struct Host {
    // The list is static because the window procedure that fills it is a static function with no
    // Host object to reach. All hosts therefore share it, and the constructor empties it for each
    // test.
    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> list;
        return list;
    }
    HWND window = nullptr;
    orva3::windows::Label status;
    orva3::windows::Progress progress;

    // A second Host in the same process registers the class name again. That call fails, but the
    // class from the first one is still there, so the window is created all the same. The label's
    // procedure is replaced last, so texts given while the controls are created are not recorded.
    Host()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "UnInstallHost";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "UnInstallHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                 nullptr, nullptr);
        status.create(window, 25, "", 20, 130, 570, 25);
        progress.create(window, 26, 20, 160, 570, 15);
        texts().clear();
        // The call returns the label's former procedure, which record() needs to pass messages on.
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(status.getHwnd(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&record)));
    }
    // Destroying the window also destroys its child windows, the label and the bar.
    ~Host() { DestroyWindow(window); }
    int position() const { return static_cast<int>(SendMessageA(progress.getHwnd(), PBM_GETPOS, 0, 0)); }
    // With FALSE as its first parameter the message returns the upper limit of the range; TRUE
    // would return the lower one.
    int high() const { return static_cast<int>(SendMessageA(progress.getHwnd(), PBM_GETRANGE, FALSE, 0)); }

    // One slot for the whole process: it holds the procedure of the label subclassed last, so the
    // tests use one Host at a time.
    static inline WNDPROC previous = nullptr;
    static LRESULT CALLBACK record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The pointer in lParam is only good during the message, so the text is copied into a
        // string. The message then goes on to the former procedure and the label really changes.
        if (message == WM_SETTEXT) texts().push_back(reinterpret_cast<const char*>(lParam));
        return CallWindowProcA(previous, hwnd, message, wParam, lParam);
    }
};

// Expected texts are built as the shown path followed directly by this, and are compared as whole
// strings.
const std::string SUFFIX = "を削除しています...";

class ThreadUnInstallTest : public RemovalFolder {
protected:
    // The base class comes first because it prepares the folder the tests work in. The thread is
    // given pointers to the host's two controls, not copies.
    void SetUp() override
    {
        RemovalFolder::SetUp();
        thread.setup("", &host.status, &host.progress);
    }
    // The listing is read from disk at the time of the call. Deletion then works from that
    // picture, so each tree has to be listed after its files are made.
    orva3::data::DataDirectory listed(const std::string& relative)
    {
        orva3::file::FileSystem fileSystem;
        return fileSystem.getTree(win(relative), 30);
    }

    // Declared before the thread, so it is destroyed after it, and the thread's pointers to the
    // label and the bar stay valid for the thread's whole life.
    Host host;
    ThreadUnInstall thread;
};

}  // namespace

TEST_F(ThreadUnInstallTest, DeleteDirectoryGivesFilesFirstThenEachSubfolderAfterItsContents)
{
    makeFile("tree/a.txt", "a");
    makeFile("tree/b.txt", "b");
    makeFile("tree/sub/c.txt", "c");
    host.progress.setRange(0, 100);
    host.progress.setStep(1);
    const auto tree = listed("tree");
    // The entries are a.txt, b.txt, sub and sub/c.txt. The listed folder itself is not counted.
    EXPECT_EQ(ThreadUnInstall::countEntries(tree), 4);
    // The expected order takes the top files from the listing itself, because whether a.txt or
    // b.txt is listed first is not what is tested. Only the order of files before subfolders, and
    // of contents before their folder, is fixed here.
    std::vector<std::string> expected;
    // Each text names its path as Linux writes it.
    for (const auto& file : tree.getFiles()) expected.push_back(orva3::ShownPath::toShown(file.getFullPathName()) + SUFFIX);
    expected.push_back(shown("tree/sub/c.txt") + SUFFIX);
    expected.push_back(shown("tree/sub") + SUFFIX);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_TRUE(thread.deleteDirectory(tree));
    EXPECT_EQ(Host::texts(), expected);
    // Four entries at a step of 1 bring the bar from 0 to 4. The folder tree is deleted as well,
    // but without a text or a step.
    EXPECT_EQ(host.position(), 4);
    EXPECT_FALSE(exists("tree"));

    // An empty folder has no entries, so it goes without a text and the bar stays at 4.
    makeDir("empty");
    Host::texts().clear();
    EXPECT_TRUE(thread.deleteDirectory(listed("empty")));
    EXPECT_TRUE(Host::texts().empty());
    EXPECT_EQ(host.position(), 4);
    EXPECT_FALSE(exists("empty"));
}

TEST_F(ThreadUnInstallTest, OnlyTheEightInstalledSubfoldersGoAndAFolderThatStillHoldsSomethingStays)
{
    // One file for each of the eight names. The last lies two folders deep in ftproot, which adds
    // up and up/deep as entries of their own.
    for (const char* name : {"bin/x", "cnf/config.xml", "dat/account.xml", "log/a.log", "res/i.ico", "hlp/h.htm",
                             "txt/t.txt", "ftproot/up/deep/f.bin"})
        makeFile(std::string("apps/data/") + name, name);
    makeFile("apps/data/notes.txt", "mine");
    makeFile("apps/data/mine/keep.txt", "mine too");
    makeFile("apps/data/Cnf/other.txt", "case counts");
    // A read-only file is not deleted, and what holds it stays.
    makeFile("apps/data/log/locked.log", "locked");
    ::chmod(lx("apps/data/log/locked.log").c_str(), 0444);

    thread.removeInstallTree(win("apps/data"));

    for (const char* gone : {"bin", "cnf", "dat", "res", "hlp", "txt", "ftproot"})
        EXPECT_FALSE(exists(std::string("apps/data/") + gone)) << gone;
    // Linux itself lets a file of mode 0444 be deleted from a writable folder, so locked.log
    // survives because the removal respects the read-only mark. Its neighbour a.log is gone all
    // the same: one refusal does not stop the rest of the folder.
    EXPECT_EQ(snapshot("apps/data"), (std::map<std::string, std::string>{
                                         {"notes.txt", "file:mine"},
                                         {"mine", "dir"},
                                         {"mine/keep.txt", "file:mine too"},
                                         {"Cnf", "dir"},
                                         {"Cnf/other.txt", "file:case counts"},
                                         {"log", "dir"},
                                         {"log/locked.log", "file:locked"},
                                     }));
    // The folder above is only a candidate once the data folder itself is gone, which is not the
    // case here.
    EXPECT_TRUE(exists("apps"));
    // 8 files, 2 folders below ftproot and the locked file: every entry one step.
    EXPECT_EQ(host.high(), 11);
    // The locked file gets its text and its step although it stays, so the bar still reaches its
    // end. The eight subfolders themselves add nothing to the total.
    EXPECT_EQ(host.position(), 11);
    EXPECT_EQ(Host::texts().size(), 11u);
}

// After the removal top is empty too, yet it stays: the climb ends one level above the given
// folder, whether or not the next one is empty.
TEST_F(ThreadUnInstallTest, AnEmptiedFolderGoesAndSoDoesTheFolderAboveButNothingHigher)
{
    makeFile("top/Orva/program/bin/OrvaFtpServer", "server");
    makeFile("top/Orva/program/cnf/initial.xml", "record");
    makeDir("top/Orva/program/res");
    thread.removeInstallTree(win("top/Orva/program"));
    EXPECT_FALSE(exists("top/Orva"));
    EXPECT_TRUE(exists("top"));

    // Nothing installed there: the total is 0 and the empty folders go.
    makeDir("top/Orva2/empty");
    // The range is set to a value other than 0 first, so the 0 read below must come from the
    // removal.
    host.progress.setRange(0, 50);
    // The trailing separator must not make the folder count as its own parent: empty goes first,
    // then Orva2 above it.
    thread.removeInstallTree(win("top/Orva2/empty") + "\\");
    EXPECT_EQ(host.high(), 0);
    EXPECT_FALSE(exists("top/Orva2"));
}

TEST_F(ThreadUnInstallTest, LinksAreNeverRemovedWhereverTheyStandAndWhatTheyLeadToStays)
{
    makeFile("outside/file.txt", "outside file");
    makeFile("outside/dir/inner.txt", "inner");
    // This folder bears an installed name, so a removal that followed a link to outside would find
    // something to delete in it.
    makeFile("outside/dat/account.xml", "someone else's accounts");
    makeFile("data/ftproot/real.txt", "real");
    makeLink(lx("outside/dir"), "data/ftproot/dirlink");
    makeLink(lx("outside/file.txt"), "data/ftproot/filelink");
    makeLink(lx("outside/dir"), "data/cnf");     // a subfolder that is itself a link
    makeLink(lx("outside/dat"), "data/dat");
    makeLink(lx("nowhere"), "data/log");          // leads nowhere
    makeLink("/", "data/hlp");                    // leads to the whole machine
    const auto before = snapshot("outside");

    thread.removeInstallTree(win("data"));

    EXPECT_EQ(snapshot("outside"), before);
    // Every link stays, and so do the folders that hold them; the rest goes.
    EXPECT_EQ(snapshot("data"), (std::map<std::string, std::string>{
                                    {"ftproot", "dir"},
                                    {"ftproot/dirlink", "link:" + lx("outside/dir")},
                                    {"ftproot/filelink", "link:" + lx("outside/file.txt")},
                                    {"cnf", "link:" + lx("outside/dir")},
                                    {"dat", "link:" + lx("outside/dat")},
                                    {"log", "link:" + lx("nowhere")},
                                    {"hlp", "link:/"},
                                }));
    // Sorted on both sides, since the order in which links are met is not part of the test.
    std::vector<std::string> kept = thread.getKept();
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected;
    // Only the links are named. The folder ftproot stays too, because it still holds two of them,
    // but gets no line of its own.
    for (const char* link : {"cnf", "dat", "log", "hlp", "ftproot/dirlink", "ftproot/filelink"})
        expected.push_back("リンクのため削除しませんでした: " + shown(std::string("data/") + link));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);

    // A folder that is itself a link is not entered at all.
    makeLink(lx("outside"), "datalink");
    // Following this link would reach outside/dat, one of the eight names, and the snapshot would
    // differ.
    thread.removeInstallTree(win("datalink"));
    EXPECT_EQ(snapshot("outside"), before);
    EXPECT_TRUE(exists("datalink"));
}

TEST_F(ThreadUnInstallTest, ALinkStandingAsTheFolderAboveStaysAndSoDoesWhatItLeadsTo)
{
    // The program folder below a link to another disk, as ~/.local/opt/Orva
    // may be.
    makeFile("disk/Orva/program/bin/OrvaFtpServer", "server");
    makeFile("disk/keep.txt", "kept");
    makeDir("top");
    makeLink(lx("disk/Orva"), "top/Orva");

    thread.removeInstallTree(win("top/Orva/program"));

    // A link in the middle of the path does not stop the removal: program is a real folder and is
    // deleted where it really lies.
    EXPECT_FALSE(exists("disk/Orva/program"));
    EXPECT_TRUE(exists("top/Orva")) << "the link above stays";
    // The real Orva folder is empty by now, but the name above program was a link, so neither the
    // link nor its target is taken.
    EXPECT_TRUE(std::filesystem::is_directory(lx("disk/Orva"))) << "and the folder it leads to";
    EXPECT_EQ(read("disk/keep.txt"), "kept");
}

TEST_F(ThreadUnInstallTest, TheHomeAndTheTopFoldersAreNeverEntered)
{
    // Both subfolders bear installed names, so it is the protection of the home that keeps them,
    // not their names.
    makeFile("home/cnf/mine.txt", "home settings");
    makeFile("home/bin/tool", "tool");
    const auto before = snapshot("home");
    thread.removeInstallTree(win("home"));
    thread.removeInstallTree(win("home") + "\\");
    // The same folder in a third spelling: the check must see through a trailing separator and a
    // final dot.
    thread.removeInstallTree(win("home/."));
    EXPECT_EQ(snapshot("home"), before);
    EXPECT_TRUE(Host::texts().empty());

    // The folder above an emptied folder is left when it is the home.
    makeDir("home/data/cnf");
    thread.removeInstallTree(win("home/data"));
    EXPECT_FALSE(exists("home/data"));
    EXPECT_TRUE(exists("home"));
}

TEST_F(ThreadUnInstallTest, RunRemovesBothFoldersTheMenuEntriesAndShadowsOnlyOfFoldersUnderTheirSpecialFolder)
{
    makeFile("target/program/bin/OrvaFtpServer", "server");
    makeFile("target/program/cnf/initial.xml", "record");
    makeFile("target/data/cnf/config.xml", "settings");
    makeFile("target/data/ftproot/upload.bin", "upload");
    // Keeps target from becoming empty, so it remains after both folders inside it are gone.
    makeFile("target/user.txt", "next to the data folder");
    // The menu folder and its three entries as the setup wizard makes them.
    const std::string menu = orva3::UtilityShell::getProgramsPath() + "\\ORVA FTPサーバ";
    std::string menuLinux;
    ASSERT_TRUE(win32::toLinuxPath(menu, menuLinux));
    // The menu path comes from the environment, so the test stops here unless it lies below the
    // test's own root. Otherwise the run would delete in a real menu.
    ASSERT_EQ(menuLinux.compare(0, root.size(), root), 0) << menuLinux;
    std::filesystem::create_directories(menuLinux);
    const std::pair<const char*, std::string> entries[] = {
        {"ORVA_FTPサーバ.desktop", win("target/program/bin/OrvaFtpServer")},
        {"アンインストーラー.desktop", win("target/program/bin/ZebUnInstaller")},
        {"ヘルプ.desktop", win("target/data/hlp/ZebMainFrame.htm")},
    };
    for (const auto& [entry, target] : entries)
        ASSERT_EQ(S_OK, orva3::UtilityShell::createShortcut(target, menu + "\\" + entry, "", "", "", SW_SHOWNORMAL, 0,
                                                            "", 0));

    // A shadow for the data folder, where its builder puts it.
    ::setenv("LOCALAPPDATA", lx("local").c_str(), 1);
    // run() takes no arguments; the two folders reach it through these globals, which are cleared
    // again at the end for the tests that follow.
    uninstallDataDir = win("target/data");
    uninstallProgramDir = win("target/program");
    const std::string shadow = UtilityWizard::getCommonAppDataVirtualStorePath(uninstallDataDir);
    std::string shadowLinux;
    ASSERT_TRUE(win32::toLinuxPath(shadow, shadowLinux));
    ASSERT_EQ(shadowLinux.compare(0, root.size(), root), 0) << shadowLinux;
    // makeFile() wants a path relative to the root, so the root and the slash after it are cut
    // off: with the root /tmp/x, /tmp/x/local/a becomes local/a.
    makeFile(shadowLinux.substr(root.size() + 1) + "/cnf/config.xml", "shadow");
    // Whether the data folder counts as lying under the special folder depends on where the test
    // root is. The shadow is expected to go only if it does, and to stay otherwise.
    const bool shadowed = UtilityWizard::isUnderCommonAppData(uninstallDataDir);

    EXPECT_EQ(thread.run(), 0);

    EXPECT_FALSE(exists("target/program"));
    EXPECT_FALSE(exists("target/data"));
    EXPECT_EQ(read("target/user.txt"), "next to the data folder");
    EXPECT_FALSE(std::filesystem::exists(menuLinux));
    // The menu folder goes once its three entries are deleted, but the folder holding it stays.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(menuLinux).parent_path()));
    EXPECT_EQ(exists(shadowLinux.substr(root.size() + 1)), !shadowed);
    uninstallDataDir.clear();
    uninstallProgramDir.clear();
}

namespace {

// A bind mount for the length of a test, undone however the test ends.
class BindMount {
public:
    // The result is kept in a member instead of failing, so that a test can skip itself where
    // mounting is refused.
    BindMount(const std::string& source, const std::string& target)
        : target(target), mounted(::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0)
    {
    }
    // Runs when the test body is left, also by a skip or a failed assertion, and so before the
    // fixture's TearDown. The detaching form takes the mount out of the tree even while something
    // still uses it.
    ~BindMount()
    {
        if (mounted) ::umount2(target.c_str(), MNT_DETACH);
    }
    const std::string target;
    const bool mounted;
};

}  // namespace

TEST_F(ThreadUnInstallTest, AFolderMountedInsideAnInstalledFolderIsLeftWholeAndNamed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    // Folders of the same disk bind-mounted inside the data folder keep its
    // device number: only the mount tells them apart.
    makeFile("elsewhere/files/a.txt", "mounted file");
    makeFile("elsewhere/files/sub/b.txt", "deeper");
    makeFile("elsewhere/txt/notes.txt", "a whole subfolder mounted");
    makeFile("data/ftproot/upload.bin", "upload");
    makeDir("data/ftproot/share");
    makeDir("data/txt");
    makeFile("data/cnf/config.xml", "settings");
    // Taken at the source of the mounts, so a deletion made through either mounted folder would
    // show up here.
    const auto before = snapshot("elsewhere");
    BindMount share(lx("elsewhere/files"), lx("data/ftproot/share"));
    BindMount txt(lx("elsewhere/txt"), lx("data/txt"));
    // Even root can be refused, for example in a container. If only one of the two mounts worked,
    // its destructor still undoes it.
    if (!share.mounted || !txt.mounted) GTEST_SKIP() << "this system does not let the test mount";
    EXPECT_TRUE(orva3::file::PathOnDisk::isMountPoint(win("data/ftproot/share")));
    EXPECT_FALSE(orva3::file::PathOnDisk::isMountPoint(win("data/ftproot")));

    thread.removeInstallTree(win("data"));

    EXPECT_EQ(snapshot("elsewhere"), before);
    EXPECT_EQ(read("data/ftproot/share/a.txt"), "mounted file");
    EXPECT_FALSE(exists("data/ftproot/upload.bin"));
    EXPECT_FALSE(exists("data/cnf"));
    std::vector<std::string> kept = thread.getKept();
    std::sort(kept.begin(), kept.end());
    // One mount lies inside an installed subfolder and the other is one itself; each is named
    // once, and nothing below them is listed. ftproot stays because it holds share, but is not
    // named.
    EXPECT_EQ(kept, (std::vector<std::string>{
                        "別のファイルシステムのため削除しませんでした: " + shown("data/ftproot/share"),
                        "別のファイルシステムのため削除しませんでした: " + shown("data/txt"),
                    }));
}
