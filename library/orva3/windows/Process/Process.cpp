/*
 * Starts or opens another process and answers questions about it: its modules, its exit code and
 * its main window. The object owns the process and thread handles, and close gives them back;
 * create calls it before starting anything, and so does the destructor. The process id is stored
 * beside the handle because the window search compares the owner of each window with it.
 */
#include "orva3/windows/Process/Process.h"

#include <algorithm>
#include <cstring>
#include <win32/psapi.h>

#include "orva3/UtilityString.h"

namespace orva3::windows {

namespace {
constexpr int maxModules = 2048;
constexpr DWORD modulePathBytes = 780;
// What getExitCode answers while no process is held.
constexpr DWORD noExitCode = 0xFFFFFFFF;
}  // namespace

Process::Process()
    : mainWindow(nullptr), processHandle(nullptr), processId(0), threadHandle(nullptr), threadId(0),
      processInformation{}, moduleCount(0) {}

Process::~Process() { close(); }

// Gives up the handles only; the process itself runs on. Each id is cleared with its handle, and
// the answer is true if at least one handle was held, so a second call answers false.
bool Process::close() {
    bool closed = false;
    if (processHandle) {
        CloseHandle(processHandle);
        processHandle = nullptr;
        processId = 0;
        closed = true;
    }
    if (threadHandle) {
        CloseHandle(threadHandle);
        threadHandle = nullptr;
        threadId = 0;
        closed = true;
    }
    return closed;
}

bool Process::open(DWORD id, DWORD access, BOOL inherit) {
    processHandle = OpenProcess(access, inherit, id);
    if (!processHandle) return false;
    processId = id;
    return true;
}

std::vector<std::string> Process::getModulePaths() {
    modulePaths.clear();
    if (processHandle) {
        std::vector<HMODULE> modules(maxModules);
        DWORD needed = 0;
        if (EnumProcessModules(processHandle, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                               &needed)) {
            // needed is the size in bytes for all modules, even those that did not fit: 80 bytes
            // of 8-byte handles make 10 modules.
            moduleCount = static_cast<int>(needed / sizeof(HMODULE));
            // Never a handle beyond the array, however many there are.
            int listed = std::min(moduleCount, maxModules);
            for (int i = 0; i < listed; ++i) {
                char path[modulePathBytes];
                // A module whose path cannot be read is left out, so the list can be shorter than
                // moduleCount.
                if (GetModuleFileNameExA(processHandle, modules[static_cast<size_t>(i)], path, sizeof path) == 0)
                    continue;
                modulePaths.emplace_back(path);
            }
        }
    }
    return modulePaths;
}

// While the process is still running the system reports STILL_ACTIVE, 259.
DWORD Process::getExitCode() {
    DWORD code = noExitCode;
    if (processHandle) GetExitCodeProcess(processHandle, &code);
    return code;
}

// Answers 1 to go on and 0 to stop, so the first window that belongs to the process is the one
// kept.
int Process::enumWindow(HWND window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != processId) return 1;
    mainWindow = window;
    return 0;
}

int Process::start(std::string program, std::string arguments, std::string directory, DWORD waitMilliseconds) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = 68;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    if (directory == "") directory = getModuleDirectory();
    return create(program, arguments, directory, &startup, waitMilliseconds, nullptr, nullptr, FALSE, 0, nullptr,
                  true);
}

int Process::create(std::string program, std::string arguments, std::string directory, LPSTARTUPINFOA startup,
                    DWORD waitMilliseconds, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, bool findWindow) {
    close();
    // CreateProcessA takes the command line as a writable buffer, so the arguments are copied and
    // given their terminating zero. As the program is passed separately, the new process sees the
    // first word of the arguments as its argv[0].
    std::vector<char> commandLine(arguments.begin(), arguments.end());
    commandLine.push_back('\0');
    BOOL created = CreateProcessA(program.c_str(), commandLine.data(), processAttributes, threadAttributes,
                                  inheritHandles, creationFlags, environment, directory.c_str(), startup,
                                  &processInformation);
    if (!created) return 0;
    processHandle = processInformation.hProcess;
    threadHandle = processInformation.hThread;
    threadId = processInformation.dwThreadId;
    processId = processInformation.dwProcessId;
    // A timeout answers 0 although the process was started, and its handles and ids stay held.
    // Other results of the wait, such as the failure for a console program, do not stop the
    // method.
    if (WaitForInputIdle(processHandle, waitMilliseconds) == WAIT_TIMEOUT) return 0;
    if (findWindow) findMainWindow();
    return created;
}

HWND Process::findMainWindow() {
    EnumWindows(&Process::enumWindowsProc, reinterpret_cast<LPARAM>(this));
    return mainWindow;
}

// Keeps the trailing backslash: C:\app\tool.exe gives C:\app\. The null module stands for the
// running program's own file.
std::string Process::getModuleDirectory() {
    char path[MAX_PATH] = {};
    if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return std::string();
    std::string file = path;
    int separator = UtilityString::findLast(file, "\\");
    return separator < 0 ? std::string() : file.substr(0, static_cast<size_t>(separator) + 1);
}

// EnumWindows takes a plain function, so the object travels in the LPARAM. It returns only when
// the enumeration is over, so the pointer stays valid throughout.
BOOL CALLBACK Process::enumWindowsProc(HWND window, LPARAM object) {
    auto* process = reinterpret_cast<Process*>(object);
    if (!process) return FALSE;
    return process->enumWindow(window) ? TRUE : FALSE;
}

DWORD Process::getProcessId() const { return processId; }

HWND Process::getMainWindow() const { return mainWindow; }

}  // namespace orva3::windows
