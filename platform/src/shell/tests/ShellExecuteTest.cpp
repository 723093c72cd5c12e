// Opening a document: what is refused, what headless does, and that with a
// display the target reaches xdg-open as one argument, never through a shell.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <win32/path.h>
#include <win32/shell.h>

#include "../../user/tests/TestWindows.h"

namespace {

INT_PTR open(LPCSTR verb, LPCSTR file, LPCSTR directory = nullptr) {
    return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, verb, file, nullptr, directory, SW_SHOWNORMAL));
}

// A folder of its own under the temporary folder, removed at the end.
struct TempFolder {
    std::string posix;
    std::string windows;
    TempFolder() {
        char name[] = "/tmp/orva-shell-XXXXXX";
        posix = mkdtemp(name);
        win32::fromLinuxPath(posix, windows);
    }
    ~TempFolder() { std::filesystem::remove_all(posix); }
    std::string file(const std::string& name, const std::string& content = "x") {
        std::ofstream(posix + "/" + name) << content;
        return windows + "\\" + name;
    }
};

// Sets an environment variable for the test and puts it back after.
struct EnvironmentVariable {
    std::string name;
    bool had;
    std::string old;
    EnvironmentVariable(const char* n, const char* value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~EnvironmentVariable() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

}  // namespace

TEST(ShellExecute, RefusesWhatItCannotOpenAndHeadlessOpensNothing) {
    EnvironmentVariable headless("ORVA_HEADLESS", "1");
    TempFolder folder;
    std::string help = folder.file("ZebMainFrame.htm");
    struct Case {
        const char* verb;
        std::string file;
        const char* directory;
        INT_PTR expected;  // 0: a success value above 32
    };
    const std::vector<Case> cases = {
        {"open", help, nullptr, 0},
        {nullptr, help, nullptr, 0},
        {"OPEN", help, nullptr, 0},
        {"open", "ZebMainFrame.htm", folder.windows.c_str(), 0},  // relative to the directory
        {"open", "https://example.com/a b", nullptr, 0},
        {"open", folder.windows + "\\missing.htm", nullptr, SE_ERR_FNF},
        {"open", "", nullptr, SE_ERR_FNF},
        {"open", "D:\\elsewhere.htm", nullptr, SE_ERR_PNF},
        {"print", help, nullptr, SE_ERR_NOASSOC},
    };
    for (auto& c : cases) {
        INT_PTR result = open(c.verb, c.file.c_str(), c.directory);
        if (c.expected == 0) EXPECT_GT(result, 32) << c.file;
        else EXPECT_EQ(result, c.expected) << c.file;
    }
    EXPECT_EQ(open("open", nullptr), SE_ERR_FNF);

    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = help.c_str();
    info.nShow = SW_SHOWNORMAL;
    EXPECT_TRUE(ShellExecuteExA(&info));
    EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
    std::string missing = folder.windows + "\\missing.htm";
    info.lpFile = missing.c_str();
    EXPECT_FALSE(ShellExecuteExA(&info));
    EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), SE_ERR_FNF);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ShellExecute, WithADisplayTheTargetReachesXdgOpenAsOneArgument) {
    TempFolder folder;
    // A stand-in xdg-open that writes down its arguments, one per line.
    std::string record = folder.posix + "/arguments";
    std::string fake = folder.posix + "/xdg-open";
    std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record
                        << ".part'\nmv '" << record << ".part' '" << record << "'\n";
    chmod(fake.c_str(), 0700);
    EnvironmentVariable headless("ORVA_HEADLESS", nullptr);
    EnvironmentVariable display("DISPLAY", ":99");
    EnvironmentVariable path("PATH", (folder.posix + ":/usr/bin:/bin").c_str());

    // Quotes, a command substitution and a semicolon stay part of the name.
    std::string name = "help $(touch hacked); 'x'.htm";
    std::string file = folder.file(name);
    ASSERT_GT(open("open", file.c_str()), 32);
    std::string written;
    for (int i = 0; i < 6000 && written.empty(); ++i) {
        std::ifstream in(record);
        std::stringstream all;
        all << in.rdbuf();
        written = all.str();
        if (written.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(written, folder.posix + "/" + name + "\n");
    EXPECT_NE(access((folder.posix + "/hacked").c_str(), F_OK), 0);
    EXPECT_NE(access("hacked", F_OK), 0);

    // No xdg-open to start: no program for it.
    EnvironmentVariable emptyPath("PATH", "/nonexistent");
    EXPECT_EQ(open("open", file.c_str()), SE_ERR_NOASSOC);
}
