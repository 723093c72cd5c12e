#pragma once
// The GTK view of the window core.
//
// Threads: GTK runs on one thread, the first that makes a window (or asks
// for a message box, menu or folder) once the view is in use; it mirrors
// the windows of that thread. Any thread may report a change (changed,
// destroyed): the handle is marked and an idle callback on the GTK thread
// syncs it. While the GTK thread waits for messages, the core runs GTK's
// main context instead (waitForEvents), so timers, posts from other threads
// and X input all wake it.
//
// Input: a GTK signal never runs a window procedure. Keys and mouse buttons
// are queued as the Win32 input messages of the window (WM_KEYDOWN,
// WM_LBUTTONDOWN...), everything else a person does (a list row clicked, a
// tab chosen, a combo item picked) as a user action, a function queued as
// input and run when the window's loop dispatches it. So every procedure
// runs from the program's own message loop, and an exception from one
// reaches that loop. State reads during a sync may still run procedures
// (WM_GETTEXT, LVM_GETITEMTEXTA...); an exception there is handed to
// deferException and rethrown by the next message fetch.
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "../../user/View.h"
#include "Mirror.h"

namespace win32::gtkview {

class GtkView final : public win32::user::View {
public:
    static GtkView& instance();

    // ---- View ----
    void changed(HWND hwnd) override;
    void destroyed(HWND hwnd) override;
    int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
    UINT trackMenu(HWND owner, const std::vector<win32::user::MenuChoiceItem>& items, int x, int y) override;
    std::string browseFolder(HWND owner, win32::user::FolderChoice& choice) override;
    bool hasTray() override;
    void clipboardPut(const std::string& sjis) override;
    DesktopClipboard clipboardRead(std::string& sjis) override;
    void trayChanged() override;
    bool openDocument(const std::string& verb, const std::string& file) override;
    bool runsEventsHere() override;
    void waitForEvents(int timeoutMs) override;
    void pollEvents() override;
    void wake() override;
    bool translateKey(const MSG& keyDown, std::string& chars) override;
    void runAction(WPARAM number) override;
    bool screenSize(LONG& width, LONG& height) override;
    bool cursorPosition(POINT& point) override;

    // ---- for the mirrors (GTK thread) ----
    Mirror* mirrorOf(HWND hwnd);
    // Queues fn as a user action of the window's thread; the window is
    // synced again after it ran.
    void postAction(HWND target, std::function<void()> fn);
    // Queues a mouse message for the window (client coordinates).
    void postMouse(HWND hwnd, UINT message, WPARAM keys, int x, int y);
    // A key event of a top-level window: queued for the focused window.
    gboolean keyEvent(HWND topLevel, GdkEventKey* event);
    void imCommit(const char* utf8);
    void inputWindow(GdkWindow* window);
    // A GTK widget took the keyboard focus: the core's focus follows.
    void widgetFocused(HWND hwnd);
    // The GtkWindow of the top-level window that holds hwnd (null if none).
    GtkWindow* gtkWindowOf(HWND hwnd);
    // Ends a modal GTK run (message box, menu, chooser) from a signal.
    void endModal(bool& done);
    bool inSync(HWND hwnd) const { return syncing == hwnd; }
    // The windows' part of the layout dump.
    std::string layoutText();
    void markDirty(HWND hwnd);
    // The last mouse press on a window of ours (a menu opened for it takes
    // it as its trigger).
    void notePress(const GdkEvent* event);

private:
    GtkView() = default;
    bool ensureStarted();
    void scheduleSyncLocked();
    static gboolean syncCallback(gpointer self);
    void syncAll();
    void syncOne(HWND hwnd, int depth);
    void destroyMirror(HWND hwnd);
    void place(Mirror& m, const Snapshot& s);
    void updateCommon(Mirror& m, const Snapshot& s);
    bool takeSnapshot(HWND hwnd, Snapshot& s);
    // Runs the core's loop until done; with endsWithSession, false when the
    // session of the thread ended first (win32/session.h): the question then
    // goes unanswered. Menus and the folder browser wait for the person.
    bool runModal(bool& done, bool endsWithSession = false);

    std::atomic<DWORD> gtkThread{0};
    std::atomic<bool> started{false};
    std::atomic<bool> failed{false};
    int dispatchDepth = 0;

    std::mutex mutex;  // guards the fields below it
    std::set<HWND> dirty;
    std::set<HWND> gone;
    bool syncScheduled = false;
    std::map<WPARAM, std::function<void()>> actions;
    WPARAM nextAction = 1;

    // GTK thread only.
    std::map<HWND, Mirror> mirrors;
    HWND syncing = nullptr;
    std::map<unsigned, std::string> keyChars;
    unsigned nextKey = 1;
    GtkIMContext* im = nullptr;
    std::string commit;
    bool inKeyFilter = false;
    GdkEvent* lastPress = nullptr;
    // Top-level windows to be shown once the sync that found them visible
    // has made their contents: GTK sizes a window when it maps it, and one
    // mapped empty would grow under the person's eyes.
    std::set<HWND> pendingShows;
    bool showingNow = false;
};

// Where GTK draws: the layout of every shown window, for the desktop tests
// (ORVA_VIEW_LAYOUT names the file; see LayoutDump.cpp).
void startLayoutDump();

// Common styling of the view (compact, Win32-like metrics).
void installStyle();

// Where no window manager frames the windows, a top-level window draws its
// own title bar (its caption and close box), as a desktop's frame shows
// them; with one, the window manager's frame does.
void frameWhereNoWindowManager(GtkWindow* window);

// WM_NAME, beside the _NET_WM_NAME GTK sets: GTK writes it as compound
// text, which this process's C locale cannot make of Japanese, and leaves
// it out; tools that read the old name alone (xdotool's search, some
// pagers) would not find the window. Written as UTF8_STRING, as others
// do: at once when the window is realized, and when it is realized.
void nameForOlderTools(GtkWidget* window);
void nameWhenRealized(GtkWindow* window);

}  // namespace win32::gtkview
