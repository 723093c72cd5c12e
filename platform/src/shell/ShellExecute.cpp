// Opening a document or an address with the desktop's program for it. The
// target goes to xdg-open as its one argument, started directly (no shell
// ever sees the name); a thread of its own waits for it so that it leaves
// no zombie. Without a display nothing is opened and headless says so.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <win32/codepage.h>
#include <win32/path.h>
#include <win32/shell.h>

#include "../user/View.h"

// Sorts the target into address or path, turns it into UTF-8, and hands it to xdg-open or, without
// a display, to the view. ShellExecuteA does the work and reports through its return value, where
// anything above 32 means success; ShellExecuteExA wraps it and translates the failures into
// last-error codes. A path must exist before anything is started, while an address is passed on
// unchecked.
extern char** environ;

namespace {

HINSTANCE answer(INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The prefix must be given in lower case, since only the text's letters are folded.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || lowerAscii(text[i]) != prefix[i]) return false;
    return true;
}

bool isAddress(const std::string& target) {
    for (const char* scheme : {"http://", "https://", "mailto:", "file:"})
        if (startsWithNoCase(target, scheme)) return true;
    return false;
}

bool equalsNoCase(const std::string& a, const char* b) {
    return a.size() == std::char_traits<char>::length(b) && startsWithNoCase(a, b);
}

// ORVA_HEADLESS counts only when it is exactly 1, and then overrides both display variables; an
// empty display variable is the same as none.
bool displayThere() {
    const char* headless = std::getenv("ORVA_HEADLESS");
    if (headless && std::string(headless) == "1") return false;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

bool startOpener(const std::string& target) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    // Success means that the program was started, not that it managed to open the target.
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // The pid is captured by value because the detached thread outlives this call; a wait
    // interrupted by a signal is retried.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR directory, int) {
    // A pointer that is really a small integer resource id must be caught before it is read as a
    // string.
    if (!file || IS_INTRESOURCE(file) || !*file) return answer(SE_ERR_FNF);
    std::string v = (verb && !IS_INTRESOURCE(verb) && *verb) ? verb : "open";
    if (!equalsNoCase(v, "open")) return answer(SE_ERR_NOASSOC);
    std::string sjis = file;
    std::string target;  // UTF-8: what xdg-open gets
    if (isAddress(sjis)) {
        if (!win32::cp932::toUtf8(sjis, target)) return answer(SE_ERR_FNF);
    } else {
        // The directory matters only for a relative name; an absolute one ignores it.
        if (PathIsRelativeA(sjis.c_str()) && directory && !IS_INTRESOURCE(directory) && *directory)
            sjis = std::string(directory) + "\\" + sjis;
        if (!win32::toLinuxPath(sjis, target)) return answer(SE_ERR_PNF);
        struct stat info;
        // A folder passes this test as well as a file, and a link whose target is gone fails it.
        if (::stat(target.c_str(), &info) != 0) return answer(SE_ERR_FNF);
    }
    if (!displayThere()) {
        win32::user::view().openDocument(v, sjis);
        return answer(42);
    }
    return answer(startOpener(target) ? 42 : SE_ERR_NOASSOC);
}

BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
    // A larger structure is accepted; a smaller one might lack the fields used below.
    if (!info || info->cbSize < sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = nullptr;
    info->hInstApp = ShellExecuteA(info->hwnd, info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory,
                                   info->nShow);
    auto value = reinterpret_cast<INT_PTR>(info->hInstApp);
    if (value > 32) return TRUE;
    // Whatever is neither of the two not-found codes, such as a verb other than open, ends up as
    // 1155.
    SetLastError(value == SE_ERR_FNF ? ERROR_FILE_NOT_FOUND
                 : value == SE_ERR_PNF ? ERROR_PATH_NOT_FOUND
                                       : 1155);  // ERROR_NO_ASSOCIATION
    return FALSE;
}
