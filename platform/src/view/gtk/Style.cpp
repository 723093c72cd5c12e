// The view's look: Win32 windows are laid out in exact pixels. Entries,
// push buttons and drop-down lists keep the theme's size, as the desktop's
// own dialogs show them, and the rows they stand on grow (OrvaFixed); the
// other widgets are kept within their rectangles by these rules.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

#include "Fonts.h"
#include "GtkView.h"

namespace win32::gtkview {

void installStyle() {
    std::string family = familyForFace("ＭＳ Ｐゴシック");
    // Entries, push buttons and drop-down lists keep the theme's own size
    // (about 34 pixels high, as on the desktop's dialogs): the containers
    // grow their lines for them (OrvaFixed). The rest stays as compact as
    // Win32's metrics.
    std::string css =
        "* { font-family: \"" + family + "\"; font-size: 12px; }\n"
        "button.orva-default { border-color: #3a6fb0; box-shadow: inset 0 0 0 1px #3a6fb0; }\n"
        ".orva-updown button { padding: 0; min-width: 0; min-height: 0; border-radius: 0; }\n"
        ".orva-updown button image { -gtk-icon-transform: scale(0.7); }\n"
        "spinbutton:not(.vertical) button { min-width: 14px; padding-left: 6px; padding-right: 6px; }\n"
        "spinbutton:not(.vertical) entry { padding-left: 6px; padding-right: 2px; }\n"
        "checkbutton, radiobutton { padding: 0; min-height: 0; }\n"
        "checkbutton check, radiobutton radio { margin: 0 4px 0 0; min-width: 13px; min-height: 13px; }\n"
        // The settings window's eleven tabs side by side in its 575 pixels,
        // none hidden behind the strip's arrows.
        "notebook tab { padding: 2px 2px; min-height: 0; }\n"
        "notebook > header { padding: 0; }\n"
        "notebook tab button, headerbar button, treeview.view header button { min-height: 0; min-width: 0; }\n"
        "progressbar trough, progressbar progress { min-height: 14px; }\n"
        "treeview.view header button { padding: 0 2px; color: @theme_fg_color; }\n"
        "frame > label { margin: 0 4px; }\n"
        // The title bar a window draws where no window manager frames it:
        // about as high as a Win32 caption.
        "headerbar { min-height: 0; padding: 3px 6px; }\n"
        "headerbar .title { font-weight: bold; }\n"
        "headerbar button.titlebutton { padding: 2px; min-height: 0; min-width: 0; }\n";
    // Where no settings daemon gives the desktop's choice, glyphs are hinted
    // slightly, as desktops do by default: full hinting draws IPAGothic's
    // underscore (at 12 pixels) as nothing, and a path's "_" as a space.
    GdkScreen* screen = gdk_screen_get_default();
    if (GDK_IS_X11_SCREEN(screen)) {
        Display* x = GDK_SCREEN_XDISPLAY(screen);
        std::string manager = "_XSETTINGS_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
        if (XGetSelectionOwner(x, XInternAtom(x, manager.c_str(), False)) == None)
            g_object_set(gtk_settings_get_default(), "gtk-xft-hintstyle", "hintslight", nullptr);
    }
    // A state is drawn at once, as Win32 draws it: the theme's eased
    // changes (a check mark fading in) were seen to stop half way when the
    // state changed while the page was hidden, a locked box left without
    // its mark.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
    g_object_unref(provider);
}

void frameWhereNoWindowManager(GtkWindow* window) {
    // Asked once: a desktop does not change its window manager under us.
    static const bool managed = [] {
        GdkScreen* screen = gdk_screen_get_default();
        return !GDK_IS_X11_SCREEN(screen) ||
               g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
    }();
    if (managed || gtk_window_get_titlebar(window)) return;
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
    gtk_widget_show(bar);
    gtk_window_set_titlebar(window, bar);
}

}  // namespace win32::gtkview
