// Tray icons as GTK status icons, shown where the desktop has a system
// tray (NIM_ADD fails where it has none: hasTray). A click on an icon
// reaches its window as the icon's callback message, wParam the icon id
// and lParam the mouse message, as the shell posts it.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <map>
#include <win32/testing.h>

#include "../../user/WindowManager.h"
#include "GtkView.h"
#include "Images.h"
#include "Text.h"

namespace win32::shell {
std::vector<win32::testing::TrayIcon> icons();
}  // namespace win32::shell

namespace win32::gtkview {

namespace {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct Shown {
    GtkStatusIcon* icon = nullptr;
    HICON image = nullptr;
    std::string tip;
};

std::map<std::pair<HWND, UINT>, Shown>& shownIcons() {
    static auto* m = new std::map<std::pair<HWND, UINT>, Shown>;
    return *m;
}

gboolean iconButton(GtkStatusIcon* icon, GdkEventButton* e, gpointer) {
    auto* window = static_cast<HWND>(g_object_get_data(G_OBJECT(icon), "orva-window"));
    auto id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(icon), "orva-id"));
    auto callback = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(icon), "orva-callback"));
    if (!callback || e->type == GDK_3BUTTON_PRESS) return TRUE;
    bool press = e->type == GDK_BUTTON_PRESS, twice = e->type == GDK_2BUTTON_PRESS;
    UINT mouse = 0;
    if (e->button == 1) mouse = twice ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (e->button == 3) mouse = twice ? WM_RBUTTONDBLCLK : press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    if (press || twice) GtkView::instance().notePress(reinterpret_cast<GdkEvent*>(e));
    if (mouse) PostMessageA(window, callback, id, static_cast<LPARAM>(mouse));
    return TRUE;
}

void syncTray() {
    auto wanted = win32::shell::icons();
    auto& shown = shownIcons();
    std::map<std::pair<HWND, UINT>, bool> keep;
    for (auto& i : wanted) {
        auto key = std::make_pair(i.window, i.id);
        keep[key] = true;
        Shown& s = shown[key];
        if (!s.icon) {
            s.icon = gtk_status_icon_new();
            g_object_set_data(G_OBJECT(s.icon), "orva-window", i.window);
            g_object_set_data(G_OBJECT(s.icon), "orva-id", GUINT_TO_POINTER(i.id));
            g_signal_connect(s.icon, "button-press-event", G_CALLBACK(iconButton), nullptr);
            g_signal_connect(s.icon, "button-release-event", G_CALLBACK(iconButton), nullptr);
        }
        g_object_set_data(G_OBJECT(s.icon), "orva-callback", GUINT_TO_POINTER(i.callbackMessage));
        if (i.icon != s.image || !s.image) {
            s.image = i.icon;
            GdkPixbuf* pixbuf = i.icon ? pixbufOf(i.icon) : nullptr;
            if (pixbuf) {
                gtk_status_icon_set_from_pixbuf(s.icon, pixbuf);
                g_object_unref(pixbuf);
            } else {
                gtk_status_icon_set_from_icon_name(s.icon, "application-x-executable");
            }
        }
        if (i.tip != s.tip) {
            s.tip = i.tip;
            gtk_status_icon_set_tooltip_text(s.icon, toUtf8(i.tip).c_str());
        }
        gtk_status_icon_set_visible(s.icon, TRUE);
    }
    for (auto it = shown.begin(); it != shown.end();) {
        if (keep.count(it->first)) {
            ++it;
            continue;
        }
        gtk_status_icon_set_visible(it->second.icon, FALSE);
        g_object_unref(it->second.icon);
        it = shown.erase(it);
    }
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

void GtkView::trayChanged() {
    if (!started || failed) return;
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, +[](gpointer) -> gboolean {
        syncTray();
        return G_SOURCE_REMOVE;
    }, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

namespace {

// Where the X server shows the icon's window: only once the tray has
// mapped it into its own shown window (viewable), at its place on the
// screen then. The icon is embedded before the tray maps it, and the tray
// is another program, which may be slow to: a click at the icon's place
// before then meets the tray's own window.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
bool viewableArea(GtkStatusIcon* icon, GdkRectangle& area) {
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr);
    const Window window = gtk_status_icon_get_x11_window_id(icon);
    if (window == 0) return false;
    Display* x = gdk_x11_display_get_xdisplay(display);
    gdk_x11_display_error_trap_push(display);  // the tray may take the window away meanwhile
    XWindowAttributes attributes{};
    int left = 0, top = 0;
    Window child = 0;
    const bool shown = XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state == IsViewable &&
                       XTranslateCoordinates(x, window, attributes.root, 0, 0, &left, &top, &child) != 0;
    const bool failed = gdk_x11_display_error_trap_pop(display) != 0;
    if (!shown || failed || attributes.width <= 1 || attributes.height <= 1) return false;
    area = GdkRectangle{left, top, attributes.width, attributes.height};
    return true;
}
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

// The screen rectangles of the icons a person sees, for the layout dump.
std::vector<std::pair<std::string, GdkRectangle>> trayIconAreas() {
    std::vector<std::pair<std::string, GdkRectangle>> out;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (auto& [key, s] : shownIcons()) {
        GdkRectangle area{};
        if (!gtk_status_icon_is_embedded(s.icon) || !viewableArea(s.icon, area)) continue;
        out.emplace_back(toUtf8(s.tip), area);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return out;
}

}  // namespace win32::gtkview
