#include "GtkView.h"

#include <X11/Xlib.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <win32/comctl.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "../../user/Controls.h"
#include "../../user/WindowManager.h"
#include "OrvaFixed.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

// The virtual key of a GDK key.
WPARAM virtualKey(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return 0x70 + (keyval - GDK_KEY_F1);
    switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Page_Up: return 0x21;
    case GDK_KEY_Page_Down: return 0x22;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return 0x10;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return 0x11;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return 0x12;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract: return 0xBD;
    case GDK_KEY_period:
    case GDK_KEY_KP_Decimal: return 0xBE;
    case GDK_KEY_comma: return 0xBC;
    default: return 0;
    }
}

// The characters a key types when no input method took it.
// Delete and Ctrl+BackSpace type nothing (GDK would give them DEL): they
// edit through their WM_KEYDOWN, as in a desktop's text field.
std::string charsOfKey(const GdkEventKey* e) {
    switch (e->keyval) {
    case GDK_KEY_BackSpace: return (e->state & GDK_CONTROL_MASK) ? "" : "\b";
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return "";
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return "\t";
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return "\r";
    case GDK_KEY_Escape: return "\x1b";
    default: break;
    }
    gunichar c = gdk_keyval_to_unicode(e->keyval);
    if (!c || c == 0x7F) return {};
    if (e->state & GDK_CONTROL_MASK) {
        // Ctrl+letter types the control character (Ctrl+V is 22).
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 1));
        if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 1));
        return {};
    }
    if (e->state & GDK_MOD1_MASK) {
        // With Alt, a letter or digit is a mnemonic's (WM_SYSCHAR).
        c = gdk_keyval_to_unicode(gdk_keyval_to_lower(e->keyval));
        return c > ' ' && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string();
    }
    char utf8[8] = {};
    g_unichar_to_utf8(c, utf8);
    return toSjis(utf8);
}

HWND topLevelOf(HWND hwnd) {
    HWND top = hwnd;
    for (HWND p = parentOf(top); p; p = parentOf(top)) top = p;
    return top;
}

DWORD threadOf(HWND hwnd) {
    std::lock_guard lock(win32::user::mutex());
    auto w = findLocked(hwnd);
    return (w && w->queue) ? w->queue->threadId : 0;
}

// Opening a display right after another connection to it closed fails
// now and then on a loaded machine (an X server without clients resets):
// it is tried a few times, with a short pause in between.
constexpr int openTries = 5;
constexpr auto openPause = std::chrono::milliseconds(200);

template <class Open>
bool openRetried(Open open) {
    for (int i = 0; i < openTries; ++i) {
        if (i) std::this_thread::sleep_for(openPause);
        if (open()) return true;
    }
    return false;
}

// The X connection for the questions any thread may ask (screen size,
// pointer, tray), opened once when the view is chosen and kept: it also
// keeps the X server from resetting between that check and GTK's own
// connection.
struct SharedDisplay {
    std::mutex mutex;
    Display* display = nullptr;
    bool tried = false;  // a display that did not open is not tried again
};

SharedDisplay& sharedDisplay() {
    static auto* d = new SharedDisplay;
    return *d;
}

template <class F>
bool withDisplay(F ask) {
    auto& shared = sharedDisplay();
    std::lock_guard lock(shared.mutex);
    if (!shared.display && !shared.tried) {
        shared.tried = true;
        openRetried([&] { return (shared.display = XOpenDisplay(nullptr)) != nullptr; });
    }
    return shared.display && ask(shared.display);
}

// Says on standard error that no window will be shown, once.
void sayNoDisplay() {
    static std::once_flag said;
    std::call_once(said, [] {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "%s: cannot open the display \"%s\" (tried %d times); no window is shown, "
                             "the program goes on without one\n",
                     program_invocation_short_name, name ? name : "", openTries);
    });
}

// Without a window manager nothing hands the keyboard to a clicked window:
// once the window that had it closes, the focus falls back to the root and
// no click brings it back. A press in one of our windows that lacks the
// keyboard takes it, as on a click-to-focus desktop; the focus then falls
// back to the pointer, not the root. A window under a modal one (its
// contents disabled, or another window grabbing) is left alone, and the
// window is not raised.
void keyboardToClickedWindow(GdkEvent* event) {
    if (event->type != GDK_BUTTON_PRESS || !event->any.window) return;
    GdkWindow* top = gdk_window_get_toplevel(event->any.window);
    gpointer owner = nullptr;
    gdk_window_get_user_data(top, &owner);
    if (!owner || !GTK_IS_WINDOW(owner)) return;
    GtkWindow* window = GTK_WINDOW(owner);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || gtk_window_is_active(window)) return;
    GtkWidget* contents = gtk_bin_get_child(GTK_BIN(window));
    if (contents && !gtk_widget_is_sensitive(contents)) return;
    GtkWidget* grab = gtk_grab_get_current();
    if (grab && gtk_widget_get_toplevel(grab) != GTK_WIDGET(window)) return;
    if (!GDK_IS_X11_WINDOW(top) || !gdk_window_is_viewable(top)) return;
    GdkDisplay* display = gdk_window_get_display(top);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(top), RevertToPointerRoot,
                   gdk_event_get_time(event));
    gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace

GtkView& GtkView::instance() {
    static auto* v = new GtkView;
    return *v;
}

bool GtkView::ensureStarted() {
    static std::mutex startMutex;
    std::lock_guard lock(startMutex);
    if (!started) {
        gtkThread = currentThreadId();
        // The process keeps its own locale (character classes and number
        // formats stay as the program had them); GTK's own texts follow
        // the desktop's language.
        gtk_disable_setlocale();
        std::setlocale(LC_MESSAGES, "");
        bool ok = openRetried([] { return gtk_init_check(nullptr, nullptr) != FALSE; });
        if (!ok) sayNoDisplay();
        failed = !ok;
        started = true;
        if (ok) {
            installStyle();
            gdk_event_handler_set(
                +[](GdkEvent* event, gpointer) {
                    keyboardToClickedWindow(event);
                    gtk_main_do_event(event);
                },
                nullptr, nullptr);
            im = gtk_im_multicontext_new();
            g_signal_connect(im, "commit", G_CALLBACK(+[](GtkIMContext*, gchar* text, gpointer) {
                                 GtkView::instance().imCommit(text);
                             }),
                             nullptr);
            startLayoutDump();
        }
    }
    return !failed && gtkThread == currentThreadId();
}

bool GtkView::runsEventsHere() { return started && !failed && gtkThread == currentThreadId(); }

Mirror* GtkView::mirrorOf(HWND hwnd) {
    auto it = mirrors.find(hwnd);
    return it == mirrors.end() ? nullptr : &it->second;
}

// ---- changes ----

void GtkView::changed(HWND hwnd) {
    if (failed || !hwnd) return;
    if (!started) {
        // GTK starts on the first thread that shows a window.
        if (threadOf(hwnd) != currentThreadId() || !ensureStarted()) return;
    }
    if (failed) return;
    if (gtkThread == currentThreadId() && syncing == hwnd) return;
    markDirty(hwnd);
}

void GtkView::markDirty(HWND hwnd) {
    std::lock_guard lock(mutex);
    dirty.insert(hwnd);
    scheduleSyncLocked();
}

void GtkView::destroyed(HWND hwnd) {
    if (!started || failed) return;
    std::lock_guard lock(mutex);
    dirty.erase(hwnd);
    gone.insert(hwnd);
    scheduleSyncLocked();
}

void GtkView::scheduleSyncLocked() {
    if (syncScheduled) return;
    syncScheduled = true;
    // Before GTK's own resize and redraw, which run at lower priorities.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH_IDLE);
    g_source_set_callback(source, &GtkView::syncCallback, this, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

gboolean GtkView::syncCallback(gpointer self) {
    static_cast<GtkView*>(self)->syncAll();
    return G_SOURCE_REMOVE;
}

void GtkView::syncAll() {
    std::set<HWND> changedNow, goneNow;
    {
        std::lock_guard lock(mutex);
        changedNow.swap(dirty);
        goneNow.swap(gone);
        syncScheduled = false;
    }
    for (HWND h : goneNow) destroyMirror(h);
    // Handles grow with creation, so a parent comes before its children.
    for (HWND h : changedNow) {
        try {
            syncOne(h, 0);
        } catch (...) {
            syncing = nullptr;
            deferException(std::current_exception());
        }
    }
    std::set<HWND> shows;
    shows.swap(pendingShows);
    showingNow = true;
    for (HWND h : shows) {
        try {
            syncOne(h, 0);
        } catch (...) {
            syncing = nullptr;
            deferException(std::current_exception());
        }
    }
    showingNow = false;
}

bool GtkView::takeSnapshot(HWND hwnd, Snapshot& s) {
    std::lock_guard lock(win32::user::mutex());
    auto w = findLocked(hwnd);
    if (!w || w->destroying || !w->queue || w->queue->threadId != gtkThread) return false;
    s.hwnd = hwnd;
    s.className = w->cls ? w->cls->name : std::string();
    s.style = w->style;
    s.exStyle = w->exStyle;
    s.parent = w->parent;
    s.owner = w->owner;
    s.rect = w->rect;
    s.text = w->text;
    s.font = w->font;
    s.icon = w->iconBig ? w->iconBig : w->iconSmall;
    s.minimized = w->minimized;
    s.raised = w->raised;
    s.painted = w->painted;
    s.paintText = w->paintText;
    s.paintBack = w->paintBack;
    s.paintBrush = w->paintBrush;
    return true;
}

void GtkView::syncOne(HWND hwnd, int depth) {
    Snapshot s;
    if (!takeSnapshot(hwnd, s)) {
        destroyMirror(hwnd);
        return;
    }
    // An edit box and its up-down arrows are one spin button: it covers
    // both rectangles, and the arrows' own mirror stays hidden.
    if ((s.spinArrows = spinArrowsOf(hwnd)) != nullptr) {
        Snapshot arrows;
        if (takeSnapshot(s.spinArrows, arrows)) {
            s.rect.left = std::min(s.rect.left, arrows.rect.left);
            s.rect.right = std::max(s.rect.right, arrows.rect.right);
        }
    }
    if (equalsNoCase(s.className, UPDOWN_CLASSA)) {
        auto buddy = reinterpret_cast<HWND>(SendMessageA(hwnd, UDM_GETBUDDY, 0, 0));
        s.spinPart = buddy && spinArrowsOf(buddy) == hwnd;
    }
    Mirror* m = mirrorOf(hwnd);
    // A kind that changed (an edit box that got its arrows) is made anew.
    if (m && m->kind != kindOf(s)) {
        destroyMirror(hwnd);
        m = nullptr;
    }
    if (!m) {
        if (s.parent) {
            if (!mirrorOf(s.parent) && depth < 64) syncOne(s.parent, depth + 1);
            Mirror* p = mirrorOf(s.parent);
            // Children of a control (none of ours has any) are not shown.
            if (!p || !p->fixed) return;
        }
        Mirror fresh;
        fresh.hwnd = hwnd;
        fresh.parent = s.parent;
        fresh.kind = kindOf(s);
        createWidgets(fresh, s);
        g_object_ref_sink(fresh.outer);
        m = &mirrors.emplace(hwnd, std::move(fresh)).first->second;
        if (s.parent) {
            Mirror* p = mirrorOf(s.parent);
            orva_fixed_put(ORVA_FIXED(p->fixed), m->outer, s.rect.left, s.rect.top, s.rect.right - s.rect.left,
                           s.rect.bottom - s.rect.top);
        }
    }
    syncing = hwnd;
    updateCommon(*m, s);
    m = mirrorOf(hwnd);
    if (m) updateKind(*m, s);
    syncing = nullptr;
}

void GtkView::destroyMirror(HWND hwnd) {
    auto it = mirrors.find(hwnd);
    if (it == mirrors.end()) return;
    // Children first: their widgets go with this one's.
    std::vector<HWND> children;
    for (auto& [h, m] : mirrors)
        if (m.parent == hwnd) children.push_back(h);
    for (HWND c : children) destroyMirror(c);
    it = mirrors.find(hwnd);
    if (it == mirrors.end()) return;
    Mirror m = std::move(it->second);
    mirrors.erase(it);
    if (m.store) g_object_unref(m.store);
    if (m.css) g_object_unref(m.css);
    if (m.extra) {
        gtk_widget_destroy(m.extra);
        g_object_unref(m.extra);
    }
    if (m.outer) {
        gtk_widget_destroy(m.outer);
        g_object_unref(m.outer);
    }
}

GtkWindow* GtkView::gtkWindowOf(HWND hwnd) {
    Mirror* m = mirrorOf(topLevelOf(hwnd));
    return (m && GTK_IS_WINDOW(m->outer)) ? GTK_WINDOW(m->outer) : nullptr;
}

// ---- input ----

void GtkView::postAction(HWND target, std::function<void()> fn) {
    WPARAM number;
    {
        std::lock_guard lock(mutex);
        number = nextAction++;
        actions[number] = [this, target, fn = std::move(fn)] {
            if (target && !IsWindow(target)) return;
            fn();
            if (target && IsWindow(target)) markDirty(target);
        };
    }
    MSG m{};
    m.message = viewActionMessage;
    m.wParam = number;
    postInput(gtkThread, m);
}

void GtkView::runAction(WPARAM number) {
    std::function<void()> fn;
    {
        std::lock_guard lock(mutex);
        auto it = actions.find(number);
        if (it == actions.end()) return;
        fn = std::move(it->second);
        actions.erase(it);
    }
    fn();
}

void GtkView::postMouse(HWND hwnd, UINT message, WPARAM keys, int x, int y) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = keys;
    m.lParam = MAKELPARAM(x, y);
    postInput(gtkThread, m);
}

gboolean GtkView::keyEvent(HWND topLevel, GdkEventKey* e) {
    HWND target = GetFocus();
    if (!target || topLevelOf(target) != topLevel) target = topLevel;
    LPARAM scan = static_cast<LPARAM>(e->hardware_keycode & 0xFF) << 16;
    // Alt, and any key while it is held, is a system key in Win32 (its
    // context bit set): Alt and a letter reach the dialog manager as a
    // mnemonic, never a control as typing.
    bool alt = (e->state & GDK_MOD1_MASK) || e->keyval == GDK_KEY_Alt_L || e->keyval == GDK_KEY_Alt_R;
    if (alt) scan |= LPARAM{1} << 29;
    MSG m{};
    m.hwnd = target;
    m.wParam = virtualKey(e->keyval);
    if (e->type == GDK_KEY_PRESS) {
        commit.clear();
        inKeyFilter = true;
        bool consumed = gtk_im_context_filter_keypress(im, e);
        inKeyFilter = false;
        std::string chars;
        if (consumed) {
            // An input method took the key: it types what it committed, if anything.
            if (commit.empty()) return TRUE;
            chars = toSjis(commit);
        } else {
            chars = charsOfKey(e);
        }
        unsigned serial = nextKey++;
        keyChars[serial] = chars;
        if (keyChars.size() > 256) keyChars.erase(keyChars.begin());  // keys the dialog manager took
        m.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        m.lParam = 1 | scan | (static_cast<LPARAM>(serial) << 32);
    } else {
        gtk_im_context_filter_keypress(im, e);
        m.message = alt ? WM_SYSKEYUP : WM_KEYUP;
        m.lParam = 1 | scan | (LPARAM{1} << 30) | (LPARAM{1} << 31);
    }
    postInput(gtkThread, m);
    return TRUE;
}

void GtkView::imCommit(const char* utf8) {
    if (inKeyFilter) {
        commit += utf8;
        return;
    }
    // Text an input method finished later: typed into the focused window.
    HWND target = GetFocus();
    if (!target) return;
    for (unsigned char c : toSjis(utf8)) {
        MSG m{};
        m.hwnd = target;
        m.message = WM_CHAR;
        m.wParam = c;
        m.lParam = 1;
        postInput(gtkThread, m);
    }
}

void GtkView::inputWindow(GdkWindow* window) {
    gtk_im_context_set_client_window(im, window);
    gtk_im_context_focus_in(im);
}

bool GtkView::translateKey(const MSG& keyDown, std::string& chars) {
    if (!runsEventsHere()) return false;
    auto serial = static_cast<unsigned>(static_cast<unsigned long long>(keyDown.lParam) >> 32);
    auto it = serial ? keyChars.find(serial) : keyChars.end();
    if (it == keyChars.end()) return false;
    chars = it->second;
    keyChars.erase(it);
    return true;
}

void GtkView::notePress(const GdkEvent* event) {
    if (lastPress) gdk_event_free(lastPress);
    lastPress = gdk_event_copy(event);
}

void GtkView::widgetFocused(HWND hwnd) {
    if (GetFocus() == hwnd) return;
    postAction(hwnd, [hwnd] {
        if (GetFocus() != hwnd) SetFocus(hwnd);
    });
}

// ---- the GTK thread's waiting ----

void GtkView::waitForEvents(int timeoutMs) {
    GMainContext* context = g_main_context_default();
    GSource* timer = nullptr;
    if (timeoutMs >= 0) {
        timer = g_timeout_source_new(static_cast<guint>(timeoutMs));
        g_source_set_callback(timer, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, context);
    }
    ++dispatchDepth;
    g_main_context_iteration(context, TRUE);
    --dispatchDepth;
    if (timer) {
        g_source_destroy(timer);
        g_source_unref(timer);
    }
}

void GtkView::pollEvents() {
    if (dispatchDepth > 0) return;
    ++dispatchDepth;
    GMainContext* context = g_main_context_default();
    for (int i = 0; i < 64 && g_main_context_iteration(context, FALSE); ++i) {
    }
    --dispatchDepth;
}

void GtkView::wake() { g_main_context_wakeup(g_main_context_default()); }

void GtkView::endModal(bool& done) {
    done = true;
    PostThreadMessageA(gtkThread, WM_NULL, 0, 0);
}

bool GtkView::runModal(bool& done, bool endsWithSession) {
    runModalLoop(nullptr, [&done, endsWithSession] { return done || (endsWithSession && sessionEndedHere()); });
    return done;
}

// ---- questions any thread may ask ----

bool GtkView::screenSize(LONG& width, LONG& height) {
    return withDisplay([&](Display* d) {
        width = DisplayWidth(d, DefaultScreen(d));
        height = DisplayHeight(d, DefaultScreen(d));
        return true;
    });
}

bool GtkView::cursorPosition(POINT& point) {
    return withDisplay([&](Display* d) {
        ::Window root, child;
        int x = 0, y = 0, wx, wy;
        unsigned mask;
        if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask)) return false;
        point.x = x;
        point.y = y;
        return true;
    });
}

bool GtkView::hasTray() {
    if (failed) return headlessView().hasTray();
    return withDisplay([](Display* d) {
        std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
        Atom selection = XInternAtom(d, name.c_str(), False);
        return XGetSelectionOwner(d, selection) != None;
    });
}

bool GtkView::openDocument(const std::string& verb, const std::string& file) {
    return headlessView().openDocument(verb, file);
}

}  // namespace win32::gtkview

namespace win32::user {

// The GTK view when an X display answers (or a Wayland one is named);
// null, said on standard error, when the display named cannot be opened.
View* gtkView() {
    const char* x = std::getenv("DISPLAY");
    if (x && *x && !win32::gtkview::withDisplay([](Display*) { return true; })) {
        win32::gtkview::sayNoDisplay();
        return nullptr;
    }
    return &win32::gtkview::GtkView::instance();
}

}  // namespace win32::user
