#pragma once
// One process of the system: the handles and ids of the process and of its
// main thread, its main window, and the paths of its modules (the program
// file first).
//
// The removal wizard opens the processes of a ProcessList and compares the
// first module path of each running one (exit code 259) with the server
// program's path. The launcher starts the setup wizard with start(), which
// waits until the wizard has made its first window (WaitForInputIdle).
//
// An object is used on one thread. It starts detached; open() or create()
// attaches it to a process, close() detaches it (any number of times), and
// the destructor closes what is still held. It never ends a process.
#include <string>
#include <vector>
#include <win32/process.h>
#include <win32/user.h>

#include "orva3/Object.h"

namespace orva3::windows {

class Process : public orva3::Object {
public:
    Process();
    ~Process() override;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Releases the process and thread handles, clearing their ids; true when
    // one was held. The main window and the module paths stay.
    bool close();
    // Attaches a freshly built object to a running process; false when the
    // process cannot be opened.
    bool open(DWORD processId, DWORD access, BOOL inherit);
    // The module paths, refreshed: empty when no process is held or its
    // modules cannot be read. At most 2048 modules are asked for.
    std::vector<std::string> getModulePaths();
    // 259 (STILL_ACTIVE) while the process runs; all bits set when no process
    // is held or the code cannot be read.
    DWORD getExitCode();
    // One top-level window of an enumeration: the first window of the held
    // process becomes the main window (0: stop); any other lets it go on (1).
    virtual int enumWindow(HWND window);

    // The launcher's start: start-up record asking for SW_SHOW, an empty
    // directory meaning the running program's own folder, no handle
    // inheritance, the caller's environment, the main window looked for.
    // Non-zero when the process was created and did not time out before it
    // was ready for input.
    int start(std::string program, std::string arguments, std::string directory, DWORD waitMilliseconds);
    // Releases what the object held, creates the process (an empty argument
    // text gives it an empty command line), waits until it is ready for
    // input (a time-out answers 0; a failed wait counts as ready) and, when
    // asked, looks for its main window once.
    int create(std::string program, std::string arguments, std::string directory, LPSTARTUPINFOA startup,
               DWORD waitMilliseconds, LPSECURITY_ATTRIBUTES processAttributes,
               LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
               bool findWindow);
    // One walk over the top-level windows; the main window it found, null
    // when none belongs to the process (the walk is never repeated).
    HWND findMainWindow();
    // Drive and folder of the running program's file, with the trailing
    // backslash; empty when the path cannot be read.
    static std::string getModuleDirectory();
    // EnumWindows callback: forwards to the object's enumWindow; a null
    // object stops the walk.
    static BOOL CALLBACK enumWindowsProc(HWND window, LPARAM object);

    DWORD getProcessId() const;
    HWND getMainWindow() const;

protected:
    HWND mainWindow;
    HANDLE processHandle;
    DWORD processId;
    HANDLE threadHandle;
    DWORD threadId;
    PROCESS_INFORMATION processInformation;
    int moduleCount;
    std::vector<std::string> modulePaths;
};

}  // namespace orva3::windows
