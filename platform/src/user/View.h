#pragma once
// What a view does for the core: it mirrors window state and answers the
// modal things that need a person (message boxes, popup menus, the folder
// browser). The core never waits on a view for anything else.
//
// A view with a toolkit of its own (GTK) runs that toolkit on one thread,
// the first that makes a window. While that thread waits for messages, it
// runs the toolkit's events instead of sleeping, and a post from any thread
// wakes it; user input comes back as input messages of the window's queue.
#include <exception>
#include <functional>
#include <string>
#include <vector>
#include <win32/user.h>

namespace win32::user {

struct MenuChoiceItem {
    std::string text;
    UINT id = 0;
    UINT state = 0;
    bool separator = false;
};

// One run of the folder browser as the view shows it.
struct FolderChoice {
    std::string title;    // Shift_JIS
    std::string initial;  // "C:\..." or empty
    UINT flags = 0;       // BIF_* bits
    // Called on the browsing thread when the person moves to another folder
    // ("C:\..."); the browser's callback may change the status text and
    // whether OK can be pressed.
    std::function<void(const std::string& folder, std::string& status, bool& okEnabled)> selected;
};

class View {
public:
    virtual ~View() = default;
    // A window's state changed (created, text, style, position, control
    // state, focus); the view reads what it needs through the API.
    virtual void changed(HWND) {}
    virtual void destroyed(HWND) {}
    // Answers the pressed button (IDOK...).
    virtual int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
    // Answers the chosen command id, 0 for none.
    virtual UINT trackMenu(HWND owner, const std::vector<MenuChoiceItem>& items, int x, int y) = 0;
    // Answers the chosen folder ("C:\..."), empty when cancelled.
    virtual std::string browseFolder(HWND owner, FolderChoice& choice) = 0;
    virtual bool hasTray() = 0;
    // The desktop's clipboard. Text the process puts on its clipboard
    // (CF_TEXT, Shift_JIS with CR LF) is offered to the desktop's too...
    virtual void clipboardPut(const std::string& /*sjis*/) {}
    // ...and the desktop's clipboard is read back when the process reads
    // its own: what another program copied is what a paste takes. Shared
    // false: the view has no desktop clipboard to offer (headless, or not
    // its toolkit's thread); else text answers whether the desktop's
    // clipboard holds text, and sjis holds it.
    struct DesktopClipboard {
        bool shared = false;
        bool text = false;
    };
    virtual DesktopClipboard clipboardRead(std::string& /*sjis*/) { return {}; }
    virtual void trayChanged() {}
    virtual bool openDocument(const std::string& verb, const std::string& file) = 0;

    // ---- the toolkit's thread ----
    // True on the thread that runs the view's toolkit.
    virtual bool runsEventsHere() { return false; }
    // Runs the toolkit's events until woken or timeoutMs passed (-1: no limit).
    virtual void waitForEvents(int /*timeoutMs*/) {}
    // Runs the toolkit's events that are ready, without waiting.
    virtual void pollEvents() {}
    // Wakes waitForEvents; any thread, also with the core's lock held.
    virtual void wake() {}
    // The characters (Shift_JIS bytes) of a key-down the view posted; false
    // for any other key-down, which TranslateMessage maps itself.
    virtual bool translateKey(const MSG& /*keyDown*/, std::string& /*chars*/) { return false; }
    // Runs the user action posted as viewActionMessage with this number.
    virtual void runAction(WPARAM /*number*/) {}
    // The screen's size and the pointer's position; false when unknown.
    virtual bool screenSize(LONG& /*width*/, LONG& /*height*/) { return false; }
    virtual bool cursorPosition(POINT& /*point*/) { return false; }
};

// A view catches an exception of a window procedure at the edge of its
// toolkit's C callbacks and hands it here; the next message fetch of the
// thread (GetMessage, PeekMessage, a modal loop) rethrows it, so that the
// program's own guard around its loop sees it.
void deferException(std::exception_ptr error);

// The view in use: headless when ORVA_HEADLESS=1 or no display is there,
// else the desktop view (which answers as headless when GTK cannot start),
// or headless when there is none.
View& view();
// The GTK view for a program that shows windows on a display; null when it
// cannot start there or the program has none. Each program takes it in one
// of the ways of view/load (linked in, loaded from its module, none): see
// platform/CMakeLists.txt.
View* desktopView();
View& headlessView();
void setHeadlessTray(bool available);

}  // namespace win32::user
