// The install thread's work, run on the test's own thread: the entry count,
// the tree copy with its status texts and steps, the settings and account
// files, the shortcuts, what a reinstall keeps and how failures are named.
#include <algorithm>

#include "../../../OrvaFtpServer/records/AccessAccount.h"
#include "../../../OrvaFtpServer/records/AccessConfig.h"
#include "../../../OrvaFtpServer/records/AccessSettings.h"
#include "../../../OrvaFtpServer/records/DataLogSettings.h"
#include "../../../OrvaFtpServer/records/ServiceUnitFile.h"
#include "../ThreadInstall.h"
#include "InstallerTestSupport.h"
#include "orva3/file/FileSystem.h"
#include "orva3/windows/Control/Label.h"

using namespace installer_test;

namespace {

// A window holding a status label and a progress bar, recording every text
// the label is given.
struct Host {
    // Static because the window procedure that fills it has no Host to hand. All Hosts share the
    // list, so only one may be in use at a time.
    static std::vector<std::string>& texts() {
        static std::vector<std::string> list;
        return list;
    }
    HWND window = nullptr;
    orva3::windows::Label status;
    orva3::windows::Progress progress;

    // A second Host in the same process registers the class name again; that call fails without
    // harm, since the class from the first time still serves CreateWindowExA.
    Host() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "InstallHost";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "InstallHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                 nullptr, nullptr);
        status.create(window, 40, "", 20, 130, 570, 25);
        progress.create(window, 41, 20, 160, 570, 15);
        // Cleared after the controls are made and before the label is subclassed, so the list
        // starts empty for each Host and holds only what comes later.
        texts().clear();
        // Subclass once more to see each WM_SETTEXT the thread sends.
        previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(status.getHwnd(), GWL_WNDPROC,
                                                               reinterpret_cast<LONG_PTR>(&record)));
    }
    // Destroying the parent window destroys the label and the bar with it, while the two control
    // members still exist.
    ~Host() { DestroyWindow(window); }
    int position() const { return static_cast<int>(SendMessageA(progress.getHwnd(), PBM_GETPOS, 0, 0)); }
    // With FALSE as its first parameter PBM_GETRANGE answers the upper limit of the range; TRUE
    // would give the lower one.
    int high() const { return static_cast<int>(SendMessageA(progress.getHwnd(), PBM_GETRANGE, FALSE, 0)); }

    // The label's procedure before the subclassing. It is static like the text list, and each new
    // Host overwrites it.
    static inline WNDPROC previous = nullptr;
    // The text is copied into the list while the message is being handled, because the sender's
    // pointer need not last longer. Every message then goes on to the earlier procedure, so the
    // label behaves as usual.
    static LRESULT CALLBACK record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_SETTEXT) texts().push_back(reinterpret_cast<const char*>(lParam));
        return CallWindowProcA(previous, hwnd, message, wParam, lParam);
    }
};

// Lists with the same information value, 30, that ThreadInstall uses for its own listings, so the
// counts here are made on the kind of tree that run() counts.
orva3::data::DataDirectory listed(const fs::path& folder) {
    orva3::file::FileSystem fileSystem;
    return fileSystem.getTree(win(folder), 30);
}

class ThreadInstallTest : public InstallerFixture {};

}  // namespace

// The progress range rests on this count, so a folder must count as an entry of its own while the
// root does not. An empty folder and a missing one both give 0.
TEST_F(ThreadInstallTest, CountEntriesCountsFilesAndFoldersAtEveryDepth) {
    fs::create_directories(temp / "empty");
    EXPECT_EQ(ThreadInstall::countEntries(listed(temp / "empty")), 0);
    EXPECT_EQ(ThreadInstall::countEntries(listed(temp / "missing")), 0);
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt", "sub/e.txt"}) writeFile(temp / "src" / name, name);
    // Two files at the top, the folder sub and its three files: 2 + 1 + 3 = 6.
    EXPECT_EQ(ThreadInstall::countEntries(listed(temp / "src")), 6);
    // Three folders (bin, cnf, res), three programs and one icon make 7. The wizard's own program
    // is counted although it is never copied, since it still takes a step.
    EXPECT_EQ(ThreadInstall::countEntries(listed(medium / "data/appProg")), 7);
}

// copyDirectory goes into a subfolder before it reports that folder, and reports the files of a
// level last. For this tree the texts therefore come as three files of sub, then sub itself, then
// the two files at the top.
TEST_F(ThreadInstallTest, CopyTreeGivesOneStatusAndOneStepPerEntryFoldersFirst) {
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt", "sub/e.txt"}) writeFile(temp / "src" / name, name);
    Host host;
    host.progress.setRange(0, 100);
    host.progress.setStep(1);
    ThreadInstall thread;
    thread.setup("", &host.status, &host.progress);
    // copyTree does not make the destination root itself; run() does that through ensureFolder
    // before it copies.
    fs::create_directories(temp / "dst");
    // Each text names its path as Linux writes it.
    std::string destination = (temp / "dst").string();
    std::string root = destination;
    // The destination is given with a drive letter and forward slashes, the source in its full
    // Win32 form; the texts must come out in the Linux form all the same.
    ASSERT_TRUE(thread.copyTree(win(temp / "src"), "C:" + destination));
    std::vector<std::string> texts = host.texts();
    ASSERT_EQ(texts.size(), 6u);
    // Within a folder the scan's order rules; compare each folder as a set.
    std::sort(texts.begin(), texts.begin() + 3);
    // Index 3, the text for sub, is left out of both sorts: its place between the two groups is
    // fixed and is part of what is checked.
    std::sort(texts.begin() + 4, texts.end());
    const std::string suffix = "へコピーしています...";
    EXPECT_EQ(texts, (std::vector<std::string>{root + "/c.txt" + suffix, root + "/d.txt" + suffix,
                                               root + "/e.txt" + suffix, root + "/sub" + suffix,
                                               root + "/a.txt" + suffix, root + "/b.txt" + suffix}))
        << "a file's text names the destination root, not its own folder";
    EXPECT_EQ(host.position(), 6);
    EXPECT_EQ(readFile(temp / "dst/sub/d.txt"), "sub/d.txt");
    EXPECT_TRUE(thread.getFailures().empty());
}

// Two reasons for not copying a file, neither of them a failure: its name is that of the wizard's
// program, at whatever depth, or the destination already has it.
TEST_F(ThreadInstallTest, TheInstallersOwnProgramIsLeftOutAndExistingFilesAreKept) {
    writeFile(temp / "src/ZebInstaller", "wizard");
    writeFile(temp / "src/deep/ZebInstaller", "wizard");
    // The name is compared exactly, so a file that differs only in case is an ordinary file and is
    // copied.
    writeFile(temp / "src/zebinstaller", "other case");
    writeFile(temp / "src/kept.txt", "new");
    writeFile(temp / "dst/kept.txt", "old");
    Host host;
    host.progress.setRange(0, 100);
    host.progress.setStep(1);
    ThreadInstall thread;
    thread.setup("", &host.status, &host.progress);
    thread.copyTree(win(temp / "src"), win(temp / "dst"));
    EXPECT_EQ(entriesBelow(temp / "dst"), (std::vector<std::string>{"deep/", "kept.txt", "zebinstaller"}));
    EXPECT_EQ(readFile(temp / "dst/kept.txt"), "old");
    // Four files and the folder deep make 5. copyDirectory steps after each copyFile whatever it
    // returned, which keeps the bar in line with countEntries.
    EXPECT_EQ(host.position(), 5) << "skipped and kept entries still make their steps";
    EXPECT_EQ(host.texts().size(), 5u);
    EXPECT_TRUE(thread.getFailures().empty()) << "a kept file is no failure";
}

// No setup() call is made here, so both control pointers stay null, and status() and step() do
// nothing. The source has no subfolder, so nothing creates the destination on the way and the copy
// of a.txt has no folder to go to.
TEST_F(ThreadInstallTest, CopiesThatCannotArriveAreNamed) {
    writeFile(temp / "src/a.txt", "a");
    ThreadInstall thread;
    thread.copyTree(win(temp / "src"), win(temp / "nowhere"));
    ASSERT_EQ(thread.getFailures().size(), 1u);
    // Named as Linux writes the path.
    EXPECT_NE(thread.getFailures()[0].find((temp / "nowhere/a.txt").string()), std::string::npos);
}

// The whole run on a fresh target with all folders free: it checks the trees, the progress, both
// settings files, the account and the menu entries together.
TEST_F(ThreadInstallTest, RunInstallsTreesSettingsAccountsAndShortcuts) {
    installAnonymous = true;
    Host host;
    ThreadInstall thread;
    thread.setup(installProgramDir, &host.status, &host.progress);
    EXPECT_EQ(thread.run(), 0);
    EXPECT_TRUE(installFailures.empty()) << (installFailures.empty() ? "" : installFailures[0]);

    // The medium's seven entries lose ZebInstaller and gain initial.xml, which makes seven again.
    EXPECT_EQ(entriesBelow(temp / "target/program"),
              (std::vector<std::string>{"bin/", "bin/OrvaFtpServer", "bin/ZebUnInstaller", "cnf/", "cnf/initial.xml",
                                        "res/", "res/zeb1.ico"}));
    // The medium's six entries plus config.xml and account.xml. The list is exact, so any other
    // file the run left in the data folder would fail the check.
    EXPECT_EQ(entriesBelow(temp / "target/data"),
              (std::vector<std::string>{"cnf/", "cnf/LogMessage.xml", "cnf/config.xml", "dat/", "dat/account.xml",
                                        "ftproot/", "hlp/", "hlp/ZebMainFrame.htm"}));
    // The range is the entries of both trees plus extraSteps, 7 + 6 + 3 = 16. The run steps once
    // per entry and twice more, so the bar stands at 15 when the run is over.
    EXPECT_EQ(host.high(), 7 + 6 + 3);
    EXPECT_EQ(host.position(), 7 + 6 + 2) << "two steps of its own after the trees";
    EXPECT_EQ(host.texts().size(), 13u) << "the run itself writes no status";

    AccessConfig access;
    DataConfig initial, config;
    ASSERT_EQ(access.read(installProgramDir + "\\cnf\\initial.xml", initial), 0);
    EXPECT_EQ(initial.getProgramDir(), installProgramDir);
    EXPECT_EQ(initial.getDataDir(), installDataDir);
    // writeSettings writes initial.xml while the DataConfig holds only the two folders. The port,
    // the FTP root and the table's defaults are set afterwards, so here they must read back as
    // cleared values.
    EXPECT_EQ(initial.getPort(), 0);
    EXPECT_EQ(initial.getRootDir(), "");
    EXPECT_EQ(initial.getControlTimeout(), 0);
    EXPECT_FALSE(initial.isConfirmClose());
    ASSERT_EQ(access.read(installDataDir + "\\cnf\\config.xml", config), 0);
    EXPECT_EQ(config.getPort(), 2121);
    EXPECT_EQ(config.getProgramDir(), installProgramDir);
    EXPECT_EQ(config.getDataDir(), installDataDir);
    EXPECT_EQ(config.getRootDir(), installRootDir);
    // From here on the values come from the settings table's defaults, which config.xml receives
    // before the chosen root and port. The confirm-close switch shows the difference best: off in
    // initial.xml, on in config.xml.
    EXPECT_EQ(config.getControlTimeout(), 300);
    EXPECT_EQ(config.getDataTimeout(), 300);
    EXPECT_EQ(config.getUserNumber(), 25);
    EXPECT_FALSE(config.isInitStart());
    EXPECT_FALSE(config.isInitTaskIn());
    EXPECT_FALSE(config.isFailure());
    EXPECT_TRUE(config.isConfirmClose());

    AccessAccount accounts;
    DataAccountList list;
    accounts.read(installDataDir + "\\dat\\account.xml", list);
    // The list starts cleared, so the first account added gets id 1 and that is also the highest
    // id.
    EXPECT_EQ(list.getMaxId(), 1);
    DataAccount anonymous = list.findById(1);
    EXPECT_EQ(anonymous.getName(), "anonymous");
    EXPECT_EQ(anonymous.getRemaker(), "匿名ユーザ");
    EXPECT_EQ(anonymous.getStatus(), 1);
    EXPECT_EQ(anonymous.getUserDir(), "");
    // 511 has the nine lowest bits set; without bits 1 and 2 it leaves 508, the value the run
    // takes from AccountFields::anonymousDenied().
    EXPECT_EQ(anonymous.getPermission(), 511 & ~(1 | 2)) << "may only list and download";
    // The run gives the account a status of 1 and no password, and an arbitrary password must be
    // accepted for it.
    EXPECT_TRUE(list.checkPassword("anonymous", "any@password")) << "usable at once";

    fs::path menu = startMenu();
    // entriesBelow sorts by bytes, so the name in Latin letters comes before the two that begin
    // with Japanese ones.
    EXPECT_EQ(entriesBelow(menu), (std::vector<std::string>{reinterpret_cast<const char*>(u8"ORVA_FTPサーバ.desktop"),
                                                            reinterpret_cast<const char*>(u8"アンインストーラー.desktop"),
                                                            reinterpret_cast<const char*>(u8"ヘルプ.desktop")}));
    std::string server = readFile(menu / reinterpret_cast<const char*>(u8"ORVA_FTPサーバ.desktop"));
    // The line end belongs to the search text: the path must stop there, with nothing added after
    // the program's name.
    EXPECT_NE(server.find("Exec=" + (temp / "target/program/bin/OrvaFtpServer").string() + "\n"), std::string::npos);
    EXPECT_NE(server.find("Path=" + (temp / "target/program/bin").string() + "\n"), std::string::npos);
    std::string help = readFile(menu / reinterpret_cast<const char*>(u8"ヘルプ.desktop"));
    // The help entry opens a page and not a program, so its target is looked for as a file URL
    // instead of an Exec line.
    EXPECT_NE(help.find("URL=file://" + (temp / "target/data/hlp/ZebMainFrame.htm").string()), std::string::npos);
}

// account.xml is written even when there is nobody to put into it. The fixture has already set
// installAnonymous to false, and without setup() the run works with no label or bar.
TEST_F(ThreadInstallTest, WithoutTheAnonymousAccountTheListIsEmpty) {
    ThreadInstall thread;
    thread.run();
    std::string text = readFile(temp / "target/data/dat/account.xml");
    EXPECT_NE(text.find("<maxId>0</maxId>"), std::string::npos) << text;
    // The blank after the word matters: it finds an account element with attributes, but not a
    // longer element name that merely begins the same way.
    EXPECT_EQ(text.find("<account "), std::string::npos);
}

// The second run finds config.xml and account.xml and leaves both alone. Files of the two trees
// that are already there are kept as well; what is missing, here the help entry, is made again.
TEST_F(ThreadInstallTest, AReinstallKeepsSettingsAndAccountsAndReplacesTheRest) {
    installAnonymous = true;
    ThreadInstall first;
    first.run();
    const std::string config = readFile(temp / "target/data/cnf/config.xml");
    const std::string accounts = readFile(temp / "target/data/dat/account.xml");
    // A marker in place of the program: the copy never overwrites, so this text must still be
    // there after the second run.
    writeFile(temp / "target/program/bin/OrvaFtpServer", "installed before");
    fs::remove(startMenu() / reinterpret_cast<const char*>(u8"ヘルプ.desktop"));

    // Both choices are changed so that a rewrite would show: config.xml would then hold 3131 and
    // account.xml no account.
    installPort = 3131;
    installAnonymous = false;
    ThreadInstall second;
    second.run();
    EXPECT_TRUE(installFailures.empty());
    EXPECT_EQ(readFile(temp / "target/data/cnf/config.xml"), config);
    EXPECT_EQ(readFile(temp / "target/data/dat/account.xml"), accounts);
    EXPECT_EQ(readFile(temp / "target/program/bin/OrvaFtpServer"), "installed before");
    EXPECT_TRUE(fs::exists(startMenu() / reinterpret_cast<const char*>(u8"ヘルプ.desktop")));
}

// Missing folders are made before each write, so a medium without cnf and dat still gives a
// complete installation. In the second half the data folder lies below a plain file and cannot be
// made.
TEST_F(ThreadInstallTest, EveryFolderWrittenIntoIsMadeAndAFailedStepIsNamed) {
    // The distribution without cnf and dat, the FTP root outside the data tree.
    fs::remove_all(medium / "data/appData/cnf");
    fs::remove_all(medium / "data/appData/dat");
    // Outside the data tree no copy creates this folder on the way; only the ensureFolder call for
    // the FTP root does.
    installRootDir = win(temp / "target/ftp/root");
    ThreadInstall thread;
    thread.run();
    EXPECT_TRUE(installFailures.empty());
    EXPECT_TRUE(fs::exists(temp / "target/data/cnf/config.xml"));
    EXPECT_TRUE(fs::exists(temp / "target/data/dat/account.xml"));
    EXPECT_TRUE(fs::is_directory(temp / "target/ftp/root"));

    // A data folder that cannot be made.
    writeFile(temp / "blocked", "a file where a folder should be");
    installDataDir = win(temp / "blocked/data");
    ThreadInstall blocked;
    blocked.run();
    ASSERT_FALSE(installFailures.empty());
    // The program folder is there from the first run, so the data folder is the first thing to
    // fail and stands at the front of the list.
    EXPECT_NE(installFailures[0].find((temp / "blocked/data").string()), std::string::npos);
    EXPECT_EQ(installFailures, blocked.getFailures());
}

// The data folder and the help entry can be made in these cases, so the run has something to take
// back. The two entries whose programs are missing are not made but named as failures.
TEST_F(ThreadInstallTest, AProgramFolderThatCannotBeMadeLeavesNothingTheRunMade) {
    writeFile(temp / "a-file", "a file where the program folder should be");
    struct Case {
        const char* why;
        fs::path program;
    } cases[] = {
        {"a file of that name", temp / "a-file"},
        {"a name longer than Linux allows", temp / std::string(256, 'p')},
    };
    for (const Case& c : cases) {
        // Each case must start without the menu folder: one that was there before the run is not
        // among what the run takes back.
        fs::remove_all(startMenu());
        installProgramDir = win(c.program);
        ThreadInstall thread;
        thread.run();
        const std::string serverProgram = (c.program / "bin/OrvaFtpServer").string();
        // Half an installation has no uninstaller: the run takes back the
        // data folder and the help page's entry it made.
        EXPECT_FALSE(fs::exists(startMenu())) << c.why << ": the menu folder the run made is gone";
        EXPECT_FALSE(fs::exists(temp / "target/data")) << c.why << ": the data folder the run made is gone";
        ASSERT_FALSE(installFailures.empty()) << c.why;
        EXPECT_NE(installFailures[0].find(c.program.string()), std::string::npos) << c.why << ": " << installFailures[0];
        auto named = [&](const std::string& what) {
            return std::any_of(installFailures.begin(), installFailures.end(),
                               [&](const std::string& failure) { return failure.find(what) != std::string::npos; });
        };
        EXPECT_TRUE(named(serverProgram)) << c.why << ": the entry left out is named";
        EXPECT_TRUE(named((c.program / "bin/ZebUnInstaller").string())) << c.why;
    }
    // noteNewFolder returns at once for a path that exists, so this file never gets onto the list
    // of made folders that removeWhatWasMade deletes.
    EXPECT_EQ(readFile(temp / "a-file"), "a file where the program folder should be");

    // Neither folder can be made: no entry, and no menu folder either.
    fs::remove_all(startMenu());
    // With both folders blocked none of the three shortcuts has a target, and createShortcuts
    // returns before it makes the menu folder.
    installProgramDir = win(temp / "a-file/program");
    installDataDir = win(temp / "a-file/data");
    ThreadInstall nothing;
    nothing.run();
    EXPECT_FALSE(fs::exists(startMenu()));
}

namespace {

// A u8 literal is made of char8_t and does not convert to std::string by itself; the bytes are
// taken over unchanged.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The menu folder's entries, name to text.
std::map<std::string, std::string> menuEntries(const fs::path& menu) {
    // Comparing two of these maps finds a changed text as well as an added or removed entry. A
    // missing menu folder gives an empty map.
    std::map<std::string, std::string> entries;
    if (!fs::exists(menu)) return entries;
    for (const auto& e : fs::directory_iterator(menu)) entries[e.path().filename().string()] = readFile(e.path());
    return entries;
}

}  // namespace

// Two installations of one user share the menu folder: each has entries of
// its own, and an install that fails takes back only its own.
TEST_F(ThreadInstallTest, EachInstallationHasMenuEntriesOfItsOwn) {
    ThreadInstall first;
    first.run();
    const auto firstEntries = menuEntries(startMenu());
    ASSERT_EQ(firstEntries.size(), 3u);

    // Another installation that fails (a file where its FTP root should be).
    installProgramDir = win(temp / "second/program");
    installDataDir = win(temp / "second/data");
    writeFile(temp / "blocked", "a file where a folder should be");
    // The FTP root is made before the shortcuts, and its failure does not stop the run. The
    // failing installation therefore does create its numbered entries and must remove them again,
    // while the menu folder, which was there before, stays.
    installRootDir = win(temp / "blocked/ftproot");
    ThreadInstall failing;
    failing.run();
    ASSERT_FALSE(installFailures.empty());
    EXPECT_EQ(menuEntries(startMenu()), firstEntries);

    // Installed: beside the first's, numbered, opening its own files.
    installRootDir = win(temp / "second/data/ftproot");
    // entryPath finds the first names taken by entries that open the other installation's files,
    // so it goes on to number 2. Three old entries and three new ones make 6.
    ThreadInstall second;
    second.run();
    EXPECT_TRUE(installFailures.empty());
    auto both = menuEntries(startMenu());
    ASSERT_EQ(both.size(), 6u);
    for (const auto& [name, text] : firstEntries) EXPECT_EQ(both[name], text) << name;
    EXPECT_NE(both[utf8(u8"ORVA_FTPサーバ (2).desktop")].find("Exec=" + (temp / "second/program/bin/OrvaFtpServer").string()),
              std::string::npos);
    EXPECT_NE(both[utf8(u8"ヘルプ (2).desktop")].find("URL=file://" + (temp / "second/data/hlp/ZebMainFrame.htm").string()),
              std::string::npos);
    // The name shown in the menu carries the number too, with a blank where the file name has an
    // underscore.
    EXPECT_NE(both[utf8(u8"ORVA_FTPサーバ (2).desktop")].find(utf8(u8"Name=ORVA FTPサーバ (2)")), std::string::npos);

    // A reinstall finds its own entries again.
    ThreadInstall again;
    // The settings still point to the second installation. Number 1 opens a file outside its
    // folders and is passed over; number 2 opens one inside them and is used again, so no number 3
    // appears.
    again.run();
    EXPECT_EQ(menuEntries(startMenu()), both);
}

// A reinstall that fails puts back the entries it replaced, as they were.
TEST_F(ThreadInstallTest, AFailedReinstallPutsItsEntriesBack) {
    ThreadInstall first;
    first.run();
    const fs::path server = startMenu() / utf8(u8"ORVA_FTPサーバ.desktop");
    // A line that a newly written entry would not hold, so that putting back the old text can be
    // told from writing a fresh one. The file is read in full before writeFile opens it and
    // empties it.
    writeFile(server, readFile(server) + "X-Orva-Note=kept\n");
    const auto before = menuEntries(startMenu());
    writeFile(temp / "blocked", "a file where a folder should be");
    // Only the FTP root changes. The program and data folders stay the same, so the run takes the
    // existing entries for its own, keeps their texts in replacedEntries and writes over them
    // before the failure is acted on.
    installRootDir = win(temp / "blocked/ftproot");
    ThreadInstall failing;
    failing.run();
    ASSERT_FALSE(installFailures.empty());
    EXPECT_EQ(menuEntries(startMenu()), before);
}

namespace {

// An install as a service, against a stand-in systemctl whose script is
// given (and stand-ins of the user and owner tools that do nothing).
void installAsService(const fs::path& temp, const fs::path& medium, const std::string& systemctl) {
    // Copied into a string, because the pointer from getenv may no longer hold after the setenv
    // below.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const fs::path tools = temp / "tools";
    writeFile(tools / "systemctl", systemctl, true);
    for (const char* tool : {"useradd", "userdel", "chown"}) writeFile(tools / tool, "#!/bin/sh\nexit 0\n", true);
    setenv("PATH", (tools.string() + ":" + path).c_str(), 1);
    writeFile(medium / "data/appProg/cnf/orva-ftpd.service", "ExecStart=@ORVA_BIN_DIR@/OrvaFtpServer\n");
    writeFile(medium / "data/appProg/cnf/orva-ftpd-user.service", "ExecStart=@ORVA_BIN_DIR@/OrvaFtpServer\n");
    // Unit files go below the test's own folder and not into that of the system.
    ServiceUnitFile::setUnitFolder((temp / "units").string());
    installService = true;
    ThreadInstall thread;
    thread.run();
    // SetUp and TearDown touch neither this switch nor the unit folder nor PATH, so the helper
    // puts all three back itself; left on, the switch would make later tests install a service.
    // The outcome stays readable in the install globals.
    installService = false;
    ServiceUnitFile::setUnitFolder("");
    setenv("PATH", path.c_str(), 1);
}

}  // namespace

// A service's logs are read by a Linux host's tools: an installation as a
// service writes them in UTF-8 (log.xml's log-encoding); one without keeps
// the desktop's Shift_JIS.
TEST_F(ThreadInstallTest, AServiceInstallationWritesItsLogsInUtf8) {
    // Reads the file anew at each call, into settings that start from their defaults. The desktop
    // run writes no such file, so its answer is the default encoding.
    const auto encoding = [&] {
        DataLogSettings settings;
        AccessSettings reader;
        reader.read(installDataDir + settings.getFile().path, settings);
        return settings.getLogEncoding();
    };
    ThreadInstall desktop;
    desktop.run();
    ASSERT_TRUE(installFailures.empty());
    EXPECT_EQ(encoding(), "shift_jis");

    // With config.xml still there the next run would count as a reinstall, and writeSettings sets
    // the log encoding only for a new installation.
    fs::remove_all(temp / "target");
    installAsService(temp, medium, "#!/bin/sh\nexit 0\n");
    // The streamed part is evaluated only when the check fails, so there is a first element by
    // then.
    ASSERT_TRUE(installFailures.empty()) << installFailures[0];
    EXPECT_EQ(encoding(), "utf-8");
}

// A service that fails once the rest is installed fails the install, and
// the take-back removes all of it: the unit's own steps first, then the
// programs, the data folder with its key, and the menu entries.
TEST_F(ThreadInstallTest, AServiceThatFailsTakesTheWholeInstallationBack) {
    // The script fails only when the second argument is enable, and says why on its error output.
    // All other calls succeed, so the steps that undo the service can go through.
    installAsService(temp, medium,
                     "#!/bin/sh\ncase \"$2\" in enable) echo 'Job for orva-ftpd.service failed.' >&2; exit 1;; esac\n"
                     "exit 0\n");

    // The service is tried only while the list of failures is empty, so the one entry is the
    // service's own, with the tool's message in it.
    ASSERT_EQ(installFailures.size(), 1u);
    EXPECT_NE(installFailures[0].find("Job for orva-ftpd.service failed."), std::string::npos) << installFailures[0];
    EXPECT_TRUE(installServiceUndone);
    EXPECT_TRUE(installLeft.empty());
    // Nothing of target existed before, so noteNewFolder recorded target itself as the highest new
    // folder, and removing that one takes both trees along.
    EXPECT_FALSE(fs::exists(temp / "target")) << "programs and data folder";
    EXPECT_FALSE(fs::exists(startMenu()));
    // The run keeps no note of the unit folder; its removal has to come from
    // ServiceUnitFile::install, which takes back its own steps before it reports failure.
    EXPECT_FALSE(fs::exists(temp / "units"));
}

