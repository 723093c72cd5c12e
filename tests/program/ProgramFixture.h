#pragma once
// The whole program inside a test process: a tree laid out from dist/ by the
// server harness (layout_tree.py) in a temporary folder, its bin folder the
// working directory, and WinMain running on a user-interface thread of its
// own while the test thread drives the settings window as an administrator
// does (the window layer's test driving) and talks to the server as a real
// client does (a socket).
//
// Each test process gets a runtime folder and a desktop of its own, so its
// single-instance mutex and its window are seen by the programs it starts
// itself (ORVA_PROGRAM, a second instance) and by nobody else.
//
// Writing a test: layOut() (accounts, rules, settings), start(), then
// showPage(tab) and control(page, id) to act, settle() to let the window
// finish what it was sent, and finish(PSBTN_OK or ...) at the end, which
// answers WinMain's exit code. Message boxes are recorded and answered by
// boxes (their default button unless told otherwise), popup menus by menus.
#include <gtest/gtest.h>
#include <win32/comctl.h>
#include <win32/testing.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../programs/OrvaFtpServer/records/DataLog.h"
#include "../../programs/OrvaFtpServer/window/tests/PageDriver.h"

namespace programtest {

// Tabs of the settings window, in their order.
enum Tab { CONTROL, SETTINGS, USERS, SESSIONS, FAILURE_RULES, LOG, HELP, TLS, NETWORK };

// What the tree holds besides the harness's defaults.
struct TreeSpec {
    struct Account {
        std::string name;
        std::string password;
        int status = 1;
        std::string userDir;  // as account.xml holds it, "/" for the root
        std::string loginDir;
    };
    std::vector<Account> accounts;
    // config.xml values that replace the harness's (switches "TRUE"/"FALSE").
    // The harness sets initStart and confirmClose to TRUE.
    std::map<std::string, std::string> config;
    int userNumber = 10;
};

// The laid-out tree, as Linux paths.
struct Tree {
    std::string base;
    std::string program;
    std::string bin;
    std::string data;
    std::string root;
    std::string config;
    std::string account;
    std::string failure;
    std::string log;
    int port = 0;
};

// Records every message box and answers it: with the answer set for its
// kind of box, else with its default button (OK, Yes).
class Boxes {
public:
    Boxes();
    ~Boxes();
    // The answer to Yes/No questions from now on (IDYES, IDNO).
    void answerQuestions(int button);
    std::vector<pagetest::ShownBox> taken();
    // The boxes shown so far whose text holds the part.
    int count(const std::string& part);

private:
    std::mutex mutex;
    std::vector<pagetest::ShownBox> shown;
    int questionAnswer = IDYES;
};

// Runs a program to its end; its exit code (-1 when it could not run) and
// standard output. Standard error passes through.
int runProcess(const std::vector<std::string>& arguments, const std::string& directory, std::string* output);
// The Win32 form of a Linux path ("C:" and backslashes).
std::string win32Path(const std::string& linuxPath);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void layOut(const TreeSpec& spec = TreeSpec());
    // Runs WinMain; the settings window, null when it did not come.
    HWND start();
    // Shows the tab; its page's window.
    HWND showPage(Tab tab);
    static HWND control(HWND page, int id);
    // Returns once the user-interface thread has handled what was sent or
    // posted to it so far, and what that posted in turn.
    void settle();
    // Presses a button of the sheet (PSBTN_OK, PSBTN_CANCEL) or, with -1,
    // posts WM_CLOSE; then waits for WinMain's end: its exit code, -1 when
    // it did not end in time (the test fails).
    int finish(int button = PSBTN_OK);
    // WinMain's end without acting; -1 when it did not come in time.
    int waitExit(int seconds = 60);
    bool running() const;
    // The log file's records (AccessLog), numbered from 1.
    std::vector<DataLog> logRecords() const;
    // True once the server greets a client on the tree's port.
    bool serving(int milliseconds = 20000) const;

    Tree tree;
    HWND sheet = nullptr;
    Boxes boxes;
    pagetest::Menus menus;

private:
    std::string originalDirectory;
    std::thread ui;
    std::future<int> exitCode;
    HWND marker = nullptr;
};

}  // namespace programtest
