// Mouse buttons and keyboard focus of the controls, as Win32 reports them.
#include "../../user/WindowManager.h"
#include "GtkView.h"
#include "MirrorKinds.h"

namespace win32::gtkview {

// Carries GTK button and focus events of a control's widget over to the core as Win32 mouse
// messages and focus changes. forwardInput connects the handlers with the HWND as their user data,
// and forwardButton serves both press and release, telling them apart by the event type. The
// handlers return FALSE, so GTK goes on handling the event itself.
gboolean forwardButton(GtkWidget*, GdkEventButton* e, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    // A triple press is neither press nor twice, so further down it would be taken for a button
    // release.
    if (e->type == GDK_3BUTTON_PRESS) return FALSE;
    bool press = e->type == GDK_BUTTON_PRESS, twice = e->type == GDK_2BUTTON_PRESS;
    UINT message = 0;
    WPARAM keys = 0;
    if (e->button == 1) {
        message = twice ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        keys = (press || twice) ? 0x0001 : 0;  // MK_LBUTTON
    } else if (e->button == 3) {
        message = twice ? WM_RBUTTONDBLCLK : press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        keys = (press || twice) ? 0x0002 : 0;  // MK_RBUTTON
    }
    if (!message) return FALSE;
    if (press) GtkView::instance().notePress(reinterpret_cast<GdkEvent*>(e));
    // A class that takes no double clicks sees a second press instead.
    if (twice) {
        auto w = win32::user::find(hwnd);
        std::lock_guard lock(win32::user::mutex());
        // A window that is not found, or has no class, keeps the double-click message.
        if (w && w->cls && !(w->cls->style & CS_DBLCLKS)) message = e->button == 1 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    }
    GtkView::instance().postMouse(hwnd, message, keys, static_cast<int>(e->x), static_cast<int>(e->y));
    return FALSE;
}

gboolean forwardFocus(GtkWidget*, GdkEventFocus*, gpointer hwnd) {
    GtkView::instance().widgetFocused(static_cast<HWND>(hwnd));
    return FALSE;
}

void forwardInput(GtkWidget* widget, HWND hwnd) {
    // GDK delivers button events only to widgets whose event mask asks for them.
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(forwardButton), hwnd);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(forwardButton), hwnd);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(forwardFocus), hwnd);
}

}  // namespace win32::gtkview
