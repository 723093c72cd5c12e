/*
 * Lays out a program tree in a temporary folder, runs WinMain on a thread of its own and lets the
 * test thread drive it with window messages. A test calls layOut, which fills tree and moves into
 * its bin folder, then start, which sets sheet and marker for the page helpers, settle and finish.
 * The end of WinMain travels through the exitCode future, which waitExit takes once before the
 * thread is gone for good. Boxes can be called on the program's thread while the test thread reads
 * it, so a mutex guards its list and its answer. TearDown ends a program still running and puts
 * process-wide settings back.
 */
#include "ProgramFixture.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <win32/path.h>

#include "../../programs/OrvaFtpServer/services/ProgramGlobals.h"
#include "../../programs/OrvaFtpServer/main/WinMain.h"
#include "../../programs/OrvaFtpServer/records/AccessLog.h"
#include "../../programs/OrvaFtpServer/server/tests/FtpTestClient.h"
#include "orva3/log/Logger.h"

extern char** environ;

namespace programtest {

namespace {

// nftw calls this for the entries it meets; zero goes on with the walk, while the -1 of a failed
// remove ends it there.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

// Removes a temporary tree; links are removed, never followed.
void removeTree(const std::string& path)
{
    // FTW_DEPTH hands over a folder after its contents, since remove deletes only an empty one. An
    // empty path, left by a folder that could not be made, is skipped.
    if (!path.empty()) nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string makeTemporaryFolder(const char* prefix)
{
    // mkdtemp overwrites the six X's in this string's own buffer, so "orvaprogram" gives a path
    // such as /tmp/orvaprogramAb12Cd. A failure gives an empty string.
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// One runtime folder (mutex, window sockets) and one desktop per process,
// before its first window: the programs this process starts see them
// through the environment, nobody else does.
class ProcessIsolation {
public:
    static void ensure()
    {
        // Built on the first call and destroyed at process exit, so the tests of one process share
        // the folder and the desktop and later calls do nothing.
        static ProcessIsolation isolation;
    }

private:
    ProcessIsolation()
    {
        runtime = makeTemporaryFolder("orvaprogramrun");
        // The 1 replaces a value inherited from the caller's session; runProcess hands on environ,
        // so a child started later gets this one.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The process id keeps test processes that run side by side apart: process 4321 gets
        // orvaprogram4321.
        const std::string desktop = "orvaprogram" + std::to_string(getpid());
        setenv("ORVA_DESKTOP", desktop.c_str(), 1);
        win32::testing::setDesktop(desktop);
    }
    ~ProcessIsolation() { removeTree(runtime); }

    std::string runtime;
};

// Answers settle(): a window of the user-interface thread.
LRESULT CALLBACK markerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lParam is the address of a promise in the waiting settle(). Posted messages are taken in
    // order, so fulfilling it shows that those posted earlier were handled.
    if (message != WM_APP) return DefWindowProcA(window, message, wParam, lParam);
    reinterpret_cast<std::promise<void>*>(lParam)->set_value();
    return 0;
}

// Puts a backslash before a quote or a backslash and copies other bytes as they are: a"b becomes
// "a\"b".
std::string jsonText(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The program's state before its entry point runs, as a new process has it.
void resetProgramGlobals()
{
    // WinMain runs once per test in the same process and these globals outlive it; without the
    // reset a test would begin with the accounts and exit flag of the one before.
    isFirstPaint = 1;
    isDirty = 0;
    isExitConfirmed = false;
    serverStateText.clear();
    dataConfig.clear();
    dataAccountList.clear();
    dataFailureList.clear();
}

}  // namespace

Boxes::Boxes()
{
    // The responder holds this object's address, so the destructor takes it off again.
    win32::testing::setMessageBoxResponder(
        [this](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            std::lock_guard<std::mutex> lock(mutex);
            shown.push_back({text, caption, type, owner});
            const UINT kind = type & MB_TYPEMASK;
            // The mask drops the icon and default-button bits: MB_YESNO with MB_ICONQUESTION is
            // 0x24 and still counts as MB_YESNO, 4. Kinds without Yes and No get IDOK.
            return kind == MB_YESNO || kind == MB_YESNOCANCEL ? questionAnswer : IDOK;
        });
}

Boxes::~Boxes()
{
    win32::testing::setMessageBoxResponder(nullptr);
}

void Boxes::answerQuestions(int button)
{
    std::lock_guard<std::mutex> lock(mutex);
    questionAnswer = button;
}

// Hands over the boxes and empties the list under one lock, so a later count() sees only boxes
// shown after this call.
std::vector<pagetest::ShownBox> Boxes::taken()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<pagetest::ShownBox> result;
    result.swap(shown);
    return result;
}

int Boxes::count(const std::string& part)
{
    std::lock_guard<std::mutex> lock(mutex);
    int found = 0;
    for (const pagetest::ShownBox& box : shown)
        if (box.text.find(part) != std::string::npos) ++found;
    return found;
}

// Reads the child's output to its end before waiting for it; the other way round, a child that
// fills the pipe would block while its parent waits. The first argument is the program's path,
// used without a PATH search. A child ended by a signal gives -1.
int runProcess(const std::vector<std::string>& arguments, const std::string& directory, std::string* output)
{
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends from the child; the copy made by dup2 lacks that flag and
    // stays open as its standard output.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this write end is open here, the read loop would not see the end of the output.
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    ssize_t count;
    while (spawned == 0 && (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) text.append(buffer, count);
    close(pipeEnds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string win32Path(const std::string& linuxPath)
{
    std::string sjis;
    win32::fromLinuxPath(linuxPath, sjis);
    return sjis;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void ProgramTest::SetUp()
{
    ProcessIsolation::ensure();
    char cwd[4096];
    originalDirectory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    resetProgramGlobals();
}

void ProgramTest::TearDown()
{
    if (ui.joinable()) {
        // A test that failed half-way: end the program as the tray's exit does.
        boxes.answerQuestions(IDYES);
        // sheet is null when the window did not come in time; then only the wait is left.
        if (IsWindow(sheet)) PostMessageA(sheet, WM_CLOSE, 0, 0);
        if (waitExit() < 0) std::abort();  // a hung window would hang every later test
    }
    // Comes after the program's thread has ended and before the tree with its log file is removed.
    orva3::log::Logger::shutdown();
    win32::testing::setMenuResponder(nullptr);
    win32::testing::setFolderBrowserResponder(nullptr);
    win32::testing::setTrayAvailable(true);
    if (chdir(originalDirectory.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << originalDirectory;
    removeTree(tree.base);
    resetProgramGlobals();
}

void ProgramTest::layOut(const TreeSpec& spec)
{
    // The tree's own password key, never one named by the environment.
    unsetenv("ORVA_KEY_FILE");
    tree.base = makeTemporaryFolder("orvaprogram");
    ASSERT_FALSE(tree.base.empty());
    // For one account and one setting this builds {"user_number": 10, "accounts": [["alice",
    // "alice-pass", 1, "/", ""]], "config": {"initStart": "FALSE"}}.
    std::string json = "{\"user_number\": " + std::to_string(spec.userNumber) + ", \"accounts\": [";
    for (std::size_t i = 0; i < spec.accounts.size(); ++i) {
        const TreeSpec::Account& a = spec.accounts[i];
        json += (i ? ", [" : "[") + jsonText(a.name) + ", " + jsonText(a.password) + ", " +
                std::to_string(a.status) + ", " + jsonText(a.userDir) + ", " + jsonText(a.loginDir) + "]";
    }
    json += "], \"config\": {";
    bool first = true;
    for (const auto& [name, value] : spec.config) {
        json += (first ? "" : ", ") + jsonText(name) + ": " + jsonText(value);
        first = false;
    }
    json += "}}";
    const std::string specPath = tree.base + "/spec.json";
    writeFile(specPath, json);

    std::string output;
    const int code = runProcess({ORVA_PYTHON, std::string(ORVA_SOURCE_DIR) + "/tests/program/layout_tree.py",
                                 "--server", ORVA_CORE_DEV, "--dist", std::string(ORVA_SOURCE_DIR) + "/dist",
                                 "--base", tree.base, "--spec", specPath},
                                "", &output);
    ASSERT_EQ(0, code) << output;
    std::istringstream lines(output);
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may hold more of them; lines without one are
        // passed over.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    tree.program = values["program"];
    tree.bin = values["bin"];
    tree.data = values["data"];
    tree.root = values["root"];
    tree.config = values["config"];
    tree.account = values["account"];
    tree.failure = values["failure"];
    tree.log = values["log"];
    // A missing or unreadable port becomes 0, which the next check reports together with the
    // script's output.
    tree.port = std::atoi(values["port"].c_str());
    ASSERT_NE(0, tree.port) << output;
    ASSERT_EQ(0, chdir(tree.bin.c_str()));
}

HWND ProgramTest::start()
{
    WNDCLASSA markerClass{};
    markerClass.lpfnWndProc = markerProcedure;
    markerClass.lpszClassName = "ProgramTestMarker";
    // Later tests register the same name again; that call fails and the first registration goes on
    // serving.
    RegisterClassA(&markerClass);
    std::promise<HWND> markerMade;
    std::future<HWND> markerReady = markerMade.get_future();
    std::promise<int> ended;
    exitCode = ended.get_future();
    // markerMade is only borrowed, as this function waits for it; ended is moved in, because it is
    // fulfilled long after start() has returned.
    ui = std::thread([&markerMade, ended = std::move(ended)]() mutable {
        // Made on this thread before WinMain, so the program's own message loop also serves the
        // marker.
        HWND own = CreateWindowExA(0, "ProgramTestMarker", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                   nullptr);
        markerMade.set_value(own);
        const int code = WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
        // Gone before the exit code is handed over, so a settle() after the end fails to post and
        // returns at once.
        DestroyWindow(own);
        ended.set_value(code);
    });
    marker = markerReady.get();
    sheet = win32::testing::waitForWindow("#32770", "ORVA FTPサーバのプロパティ", 30000);
    if (sheet != nullptr) settle();
    return sheet;
}

HWND ProgramTest::showPage(Tab tab)
{
    SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    settle();
    // Asked for after the tab change, since a property sheet creates a page's window when it is
    // first shown.
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

HWND ProgramTest::control(HWND page, int id)
{
    return win32::testing::findControl(page, id);
}

void ProgramTest::settle()
{
    // Two rounds: what the handlers of the first one posted (a popup menu's
    // command) runs before the second.
    for (int round = 0; round < 2; ++round) {
        std::promise<void> reached;
        std::future<void> done = reached.get_future();
        if (!PostMessageA(marker, WM_APP, 0, reinterpret_cast<LPARAM>(&reached))) return;
        ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(30)));
    }
}

// Posts its request and does not send it, so a handler that hangs cannot hold the test thread past
// waitExit's limit.
int ProgramTest::finish(int button)
{
    if (button < 0)
        PostMessageA(sheet, WM_CLOSE, 0, 0);
    else
        PostMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
    return waitExit();
}

// After a join the thread is no longer joinable, so a second call gives -1 and leaves the spent
// future alone. On a timeout it stays joinable and TearDown tries again.
int ProgramTest::waitExit(int seconds)
{
    if (!ui.joinable()) return -1;
    if (exitCode.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    ui.join();
    return exitCode.get();
}

bool ProgramTest::running() const
{
    // joinable() comes first because the future has no state left to ask once waitExit has taken
    // the code.
    return ui.joinable() && exitCode.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// Clears isExitConfirmed when no program runs, so a test that checks that flag must do so before
// it reads the log.
std::vector<DataLog> ProgramTest::logRecords() const
{
    // The reader stops at once while the exit flag of a program that has
    // ended is still set.
    if (!running()) isExitConfirmed = false;
    AccessLog reader;
    const auto records = reader.read(win32Path(tree.log));
    return std::vector<DataLog>(records.begin(), records.end());
}

bool ProgramTest::serving(int milliseconds) const
{
    return pagetest::waitUntil(
        [this] {
            // A try is a real connection, which the server sees as a session for a moment.
            FtpTestClient client;
            return client.open(tree.port) && client.reply() == 220;
        },
        milliseconds);
}

}  // namespace programtest
