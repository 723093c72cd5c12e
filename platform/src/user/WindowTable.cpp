// The window table and the class table.
#include <unordered_map>

#include "Controls.h"
#include "CrossProcess.h"
#include "View.h"
#include "WindowManager.h"

namespace win32::user {

namespace {

// Keeps the process's windows and window classes behind one mutex and answers lookups from them.
// Functions ending in Locked expect the caller to hold mutex(); the lookups without that suffix
// take it themselves, and as std::mutex is not recursive, calling one of those with it held would
// deadlock. Windows enter through an insert function and leave through removeWindowLocked, which
// keeps the handle map, topLevel and the parents' child lists in step. Registering a class first
// passes through findClass, which adds the built-in classes on first use.
struct Tables {
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    std::vector<HWND> topLevel;  // creation order
    std::vector<std::shared_ptr<WindowClass>> classes;
    bool builtInsDone = false;
};

Tables& tables() {
    static Tables* t = new Tables;  // lives to the end: threads may still ask at exit
    return *t;
}

// Folds A to Z only, whatever the locale: 'B' is 66 - 65 + 97 = 98, 'b'. Other bytes come back
// unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::mutex& mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

std::shared_ptr<Window> findLocked(HWND hwnd) {
    auto& t = tables();
    auto it = t.windows.find(hwnd);
    return it == t.windows.end() ? nullptr : it->second;
}

std::vector<HWND> topLevelLocked() { return tables().topLevel; }

// The returned pointer keeps the Window object alive after the lock is released, even if the
// window is removed from the table meanwhile.
std::shared_ptr<Window> find(HWND hwnd) {
    std::lock_guard lock(mutex());
    return findLocked(hwnd);
}

bool isOwnThread(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    // An unknown handle or a window without a queue belongs to no thread, so the answer is false.
    return w && w->queue && w->queue->threadId == currentThreadId();
}

DWORD styleOf(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    return w ? w->style : 0;
}

HWND parentOf(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    return w ? w->parent : nullptr;
}

// Returns a copy, so the caller can walk it without the lock; a handle in it may be gone by the
// time it is used.
std::vector<HWND> childrenOf(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

std::string classNameOf(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    return w ? w->cls->name : std::string();
}

// An unknown window has the empty name here, so it matches no real class name.
bool classIs(HWND hwnd, const char* name) { return equalsNoCase(classNameOf(hwnd), name); }

void setStyleBits(HWND hwnd, DWORD set, DWORD clear) {
    {
        std::lock_guard lock(mutex());
        auto w = findLocked(hwnd);
        if (!w) return;
        // Clears before it sets, so a bit given in both masks ends up set: style 5 with clear 4
        // and set 6 becomes 7.
        w->style = (w->style & ~clear) | set;
    }
    // Called after the inner block has released the mutex, so the view side can use the locking
    // lookups.
    viewChanged(hwnd);
}

std::shared_ptr<ControlState> controlStateOf(HWND hwnd) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    return w ? w->control : nullptr;
}

void setControlState(HWND hwnd, std::shared_ptr<ControlState> s) {
    std::lock_guard lock(mutex());
    auto w = findLocked(hwnd);
    // Replacing the state may destroy the old one right here, under the mutex, so its destructor
    // must not call back into the locking functions.
    if (w) w->control = std::move(s);
}

void insertWindowLocked(const std::shared_ptr<Window>& w) {
    auto& t = tables();
    // The map entry comes first, so the window can already be found by handle when the top-level
    // hooks below run.
    t.windows[w->handle] = w;
    if (w->parent) {
        auto p = findLocked(w->parent);
        if (p) p->children.push_back(w->handle);
    } else {
        t.topLevel.push_back(w->handle);
        remote::topLevelWindowAdded();  // other processes can find it from now on
        sessionEndForNewWindowLocked(*w);
    }
}

// Puts the window in the handle map only: it is found by handle but appears neither in topLevel
// nor among a parent's children.
void insertUnlistedLocked(const std::shared_ptr<Window>& w) { tables().windows[w->handle] = w; }

void removeWindowLocked(HWND hwnd) {
    auto& t = tables();
    auto it = t.windows.find(hwnd);
    if (it == t.windows.end()) return;
    // This copy keeps the window alive until the function returns, although its map entry is
    // erased below.
    auto w = it->second;
    if (w->parent) {
        auto p = findLocked(w->parent);
        if (p) std::erase(p->children, hwnd);
    } else {
        std::erase(t.topLevel, hwnd);
    }
    // The queue counts its invalid windows; one that leaves while still invalid must be taken off,
    // or the count would stay too high.
    if (w->invalid && w->queue) --w->queue->invalidCount;
    t.windows.erase(it);
}

std::vector<std::shared_ptr<Window>> allWindowsLocked() {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& [h, w] : tables().windows) out.push_back(w);
    return out;
}

void forgetWindowsOfThread(DWORD threadId) {
    std::vector<HWND> gone;
    {
        std::lock_guard lock(mutex());
        for (auto& w : allWindowsLocked())
            if (w->queue && w->queue->threadId == threadId) gone.push_back(w->handle);
        for (HWND h : gone) removeWindowLocked(h);
    }
    // The view hears of it only after every window of the thread has left the table and the mutex
    // is free.
    for (HWND h : gone) view().destroyed(h);
}

// ---- classes ----

std::shared_ptr<WindowClass> findClass(const std::string& name) {
    std::lock_guard lock(mutex());
    auto& t = tables();
    // Runs once, under the lock, so builtInClasses must not take the mutex itself.
    if (!t.builtInsDone) {
        t.builtInsDone = true;
        for (auto& b : builtInClasses()) {
            auto c = std::make_shared<WindowClass>();
            c->name = b.name;
            c->proc = b.proc;
            c->builtIn = true;
            c->style = CS_DBLCLKS;
            t.classes.push_back(c);
        }
    }
    for (auto& c : t.classes)
        if (equalsNoCase(c->name, name)) return c;
    return nullptr;
}

void registerBuiltInClasses() { findClass(""); }

ATOM addClassEntry(const WindowClass& wc) {
    // Makes sure the built-in classes are in the list first. It must come before the lock below,
    // because findClass takes the same mutex.
    findClass("");
    std::lock_guard lock(mutex());
    static ATOM next = 0xC000;
    tables().classes.push_back(std::make_shared<WindowClass>(wc));
    return next++;
}

bool removeClassEntry(const std::string& name) {
    std::lock_guard lock(mutex());
    auto& cs = tables().classes;
    for (auto it = cs.begin(); it != cs.end(); ++it) {
        // Built-in classes are passed over, so asking to remove one returns false as for an
        // unknown name.
        if (!(*it)->builtIn && equalsNoCase((*it)->name, name)) {
            cs.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace win32::user

using namespace win32::user;

namespace {

ATOM addClass(const WindowClass& wc) {
    if (wc.name.empty() || !wc.proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The lookup ignores case and includes the built-in classes, so their names count as taken
    // too.
    if (findClass(wc.name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    return addClassEntry(wc);
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
    // A small integer can stand in the name pointer in place of a string; it is refused before it
    // could be read as text.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowClass c;
    c.name = wc->lpszClassName;
    c.proc = wc->lpfnWndProc;
    c.style = wc->style;
    c.wndExtra = wc->cbWndExtra;
    c.instance = wc->hInstance;
    c.icon = wc->hIcon;
    c.cursor = wc->hCursor;
    c.background = wc->hbrBackground;
    return addClass(c);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowClass c;
    c.name = wc->lpszClassName;
    c.proc = wc->lpfnWndProc;
    c.style = wc->style;
    c.wndExtra = wc->cbWndExtra;
    c.instance = wc->hInstance;
    c.icon = wc->hIcon;
    c.cursor = wc->hCursor;
    c.background = wc->hbrBackground;
    return addClass(c);
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR className, WNDCLASSEXA* out) {
    if (!className || IS_INTRESOURCE(className) || !out) return FALSE;
    auto c = findClass(className);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = 0;
    out->cbWndExtra = c->wndExtra;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    out->lpszMenuName = nullptr;
    // Hands back the caller's own pointer, so the spelling and lifetime of the name are the
    // caller's, not the table's.
    out->lpszClassName = className;
    out->hIconSm = nullptr;
    return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
    auto w = find(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    std::string n = w->cls->name;
    // Leaves room for the terminator: "BUTTON" with size 5 gives length 4 and "BUTT"; size 1 gives
    // just the terminator and returns 0.
    int len = static_cast<int>(n.size()) < size - 1 ? static_cast<int>(n.size()) : size - 1;
    n.copy(buffer, len);
    buffer[len] = 0;
    return len;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!className || IS_INTRESOURCE(className)) return FALSE;
    if (!removeClassEntry(className)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}
