// The view's own windows: the helpers they share and the popup menu.
// (Message boxes: MessageBoxWindow.cpp; the folder browser:
// FolderBrowserWindow.cpp.)
#include <algorithm>

#include "Modal.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

void placeCentred(GtkWindow* window, GtkWindow* over) {
    GtkRequisition size;
    gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &size);
    GdkRectangle area{};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
    if (!monitor) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    int x = area.x, y = area.y, w = area.width, h = area.height;
    if (over && gtk_widget_get_mapped(GTK_WIDGET(over))) {
        // The owner's whole window, its frame or title bar included.
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(over)), &frame);
        x = frame.x;
        y = frame.y;
        w = frame.width;
        h = frame.height;
    }
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    x += (w - size.width) / 2;
    y += (h - size.height) / 2;
    // Whole on the screen, where the owner leaves room for it.
    if (area.width > 0) x = std::clamp(x, area.x, std::max(area.x, area.x + area.width - size.width));
    if (area.height > 0) y = std::clamp(y, area.y, std::max(area.y, area.y + area.height - size.height));
    gtk_window_move(window, x, y);
}

void paintDialogFace(GtkWidget* window) {
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    std::string css = "window { background-color: " + cssColour(face) + "; background-image: none; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

GtkWidget* dialogButton(const std::string& sjisLabel) {
    GtkWidget* button = gtk_button_new_with_mnemonic(mnemonicText(sjisLabel).c_str());
    // As wide as the sheets' buttons at least; as high as the theme has
    // them (about 34 pixels).
    gtk_widget_set_size_request(button, 85, -1);
    return button;
}

UINT GtkView::trackMenu(HWND owner, const std::vector<MenuChoiceItem>& items, int x, int y) {
    if (!started && !ensureStarted()) return headlessView().trackMenu(owner, items, x, y);
    if (failed) return headlessView().trackMenu(owner, items, x, y);
    if (!runsEventsHere())
        return askGtkThread<UINT>(*this, [=, this] { return trackMenu(owner, items, x, y); });

    GtkWidget* menu = gtk_menu_new();
    gtk_widget_set_name(menu, "orva-popup-menu");
    ModalRun run;
    for (auto& item : items) {
        GtkWidget* entry;
        if (item.separator) {
            entry = gtk_separator_menu_item_new();
        } else {
            entry = (item.state & MF_CHECKED) ? gtk_check_menu_item_new_with_mnemonic(mnemonicText(item.text).c_str())
                                              : gtk_menu_item_new_with_mnemonic(mnemonicText(item.text).c_str());
            if (item.state & MF_CHECKED) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), TRUE);
            if (item.state & (MF_GRAYED | MF_DISABLED)) gtk_widget_set_sensitive(entry, FALSE);
            g_object_set_data(G_OBJECT(entry), "orva-id", GUINT_TO_POINTER(item.id));
            g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* i, gpointer data) {
                                 static_cast<ModalRun*>(data)->answer =
                                     static_cast<int>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(i), "orva-id")));
                             }),
                             &run);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
        gtk_widget_show(entry);
    }
    // GTK closes the menu before it activates the chosen item: the end is
    // taken once the activation had its turn, ahead of the view's syncs,
    // which may keep coming while a long list changes.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                         GSource* source = g_idle_source_new();
                         g_source_set_priority(source, G_PRIORITY_HIGH);
                         g_source_set_callback(source, +[](gpointer d) -> gboolean {
                             GtkView::instance().endModal(static_cast<ModalRun*>(d)->done);
                             return G_SOURCE_REMOVE;
                         },
                                               data, nullptr);
                         g_source_attach(source, g_main_context_default());
                         g_source_unref(source);
                     }),
                     &run);
    // The menu opens at the screen point, placed relative to the owner's
    // window when it has one on the screen.
    GdkWindow* relative = gdk_get_default_root_window();
    GdkRectangle at{x, y, 1, 1};
    GtkWindow* parent = owner ? gtkWindowOf(owner) : nullptr;
    if (parent && gtk_widget_get_mapped(GTK_WIDGET(parent))) {
        gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(parent), nullptr);
        relative = gtk_widget_get_window(GTK_WIDGET(parent));
        int ox = 0, oy = 0;
        gdk_window_get_origin(relative, &ox, &oy);
        at.x -= ox;
        at.y -= oy;
    }
    // The click that opened the menu was handled before (the program's loop
    // ran its notification); it is still the menu's trigger, so that its
    // button's release does not close the menu at once.
    GdkEvent* trigger = lastPress ? gdk_event_copy(lastPress) : gdk_event_new(GDK_BUTTON_PRESS);
    if (!lastPress) {
        trigger->button.window = GDK_WINDOW(g_object_ref(relative));
        trigger->button.time = GDK_CURRENT_TIME;
        trigger->button.button = 3;
        gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    }
    gtk_menu_popup_at_rect(GTK_MENU(menu), relative, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    // GTK gives up a menu that cannot have the pointer and the keyboard
    // (another program holds them) without showing it and without a word:
    // no choice then. Waiting for its end would wait for good, and every
    // window would go on inside that wait: the sheet's own loop, which ends
    // the program, would never run again.
    if (gtk_widget_get_visible(menu)) runModal(run.done);
    g_signal_handlers_disconnect_by_data(menu, &run);
    gtk_widget_destroy(menu);
    return static_cast<UINT>(run.answer);
}

}  // namespace win32::gtkview
