// COMBOBOX and ComboBoxEx32 as a Win32 desktop shows them: a box with the
// chosen text (an edit field for the kinds that have one) and an arrow;
// the list drops down right below the box (above it where the screen ends),
// as wide as the box and as high as the combo's rectangle leaves room for,
// scrolling when it holds more.
//
// The core holds whether the list is down (CB_SHOWDROPDOWN, which reports
// CBN_DROPDOWN and CBN_CLOSEUP): a click on the box asks the core to drop
// it, and the sync shows it. A click on an item is the user's choice
// (CBN_SELENDOK, CBN_SELCHANGE); Escape or a click elsewhere closes it.
#include <algorithm>
#include <cstring>

#include "../../user/Controls.h"
#include "../../user/WindowManager.h"
#include "Fonts.h"
#include "GtkView.h"
#include "MirrorKinds.h"
#include "OrvaFixed.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

std::string itemText(HWND hwnd, int index) {
    LRESULT len = SendMessageA(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (len < 0) return {};
    std::string text(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool hasEntry(const Snapshot& s) { return (s.style & 3) != CBS_DROPDOWNLIST; }

void askDropped(HWND hwnd, bool down) {
    GtkView::instance().postAction(hwnd, [hwnd, down] { SendMessageA(hwnd, CB_SHOWDROPDOWN, down ? TRUE : FALSE, 0); });
}

void boxClicked(GtkButton*, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    askDropped(hwnd, !SendMessageA(hwnd, CB_GETDROPPEDSTATE, 0, 0));
}

void comboEntryInsert(GtkEditable* e, gchar*, gint, gpointer, gpointer hwnd) {
    if (!GtkView::instance().inSync(static_cast<HWND>(hwnd))) g_signal_stop_emission_by_name(e, "insert-text");
}
void comboEntryDelete(GtkEditable* e, gint, gint, gpointer hwnd) {
    if (!GtkView::instance().inSync(static_cast<HWND>(hwnd))) g_signal_stop_emission_by_name(e, "delete-text");
}

// ---- the dropped list ----

void closeList(GtkWidget* popup) {
    if (!gtk_widget_get_visible(popup)) return;
    gtk_grab_remove(popup);
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(popup)));
    gtk_widget_hide(popup);
}

// Closes the list from the person's side; the core hears of it.
void dismissList(GtkWidget* popup) {
    closeList(popup);
    askDropped(static_cast<HWND>(g_object_get_data(G_OBJECT(popup), "orva-combo")), false);
}

void itemChosen(GtkTreeView* tree, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    GtkWidget* popup = gtk_widget_get_toplevel(GTK_WIDGET(tree));
    HWND hwnd = static_cast<HWND>(data);
    int index = gtk_tree_path_get_indices(path)[0];
    closeList(popup);
    GtkView::instance().postAction(hwnd, [hwnd, index] {
        userSelectComboItem(hwnd, index);
        if (IsWindow(hwnd)) SendMessageA(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
    });
}

// A press outside the list (in another window of ours, which GTK's grab
// hands to the list, or anywhere else on the screen) closes it.
gboolean listPress(GtkWidget* popup, GdkEventButton* e, gpointer) {
    GdkWindow* own = gtk_widget_get_window(popup);
    bool inside = e->window && gdk_window_get_toplevel(e->window) == own;
    if (inside) {
        int w = gtk_widget_get_allocated_width(popup), h = gtk_widget_get_allocated_height(popup);
        int x = 0, y = 0;
        gdk_window_get_origin(own, &x, &y);
        inside = e->x_root >= x && e->x_root < x + w && e->y_root >= y && e->y_root < y + h;
    }
    if (inside) return FALSE;
    dismissList(popup);
    return TRUE;
}

gboolean listKey(GtkWidget* popup, GdkEventKey* e, gpointer) {
    if (e->keyval != GDK_KEY_Escape) return FALSE;
    dismissList(popup);
    return TRUE;
}

GtkWidget* makeList(Mirror& m) {
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_widget_set_name(popup, "orva-drop-down");
    gtk_window_set_type_hint(GTK_WINDOW(popup), GDK_WINDOW_TYPE_HINT_COMBO);
    g_object_set_data(G_OBJECT(popup), "orva-combo", m.hwnd);
    m.store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m.store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(tree), FALSE);
    gtk_tree_view_set_activate_on_single_click(GTK_TREE_VIEW(tree), TRUE);
    gtk_tree_view_set_hover_selection(GTK_TREE_VIEW(tree), TRUE);
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    g_object_set(cell, "ypad", 1, nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tree), -1, "", cell, "text", 0, nullptr);
    g_signal_connect(tree, "row-activated", G_CALLBACK(itemChosen), m.hwnd);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_container_add(GTK_CONTAINER(scroller), tree);
    gtk_container_add(GTK_CONTAINER(popup), scroller);
    gtk_widget_show_all(scroller);
    gtk_widget_add_events(popup, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(popup, "button-press-event", G_CALLBACK(listPress), nullptr);
    g_signal_connect(popup, "key-press-event", G_CALLBACK(listKey), nullptr);
    g_object_ref_sink(popup);
    return popup;
}

GtkTreeView* treeOf(GtkWidget* popup) {
    return GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(popup)))));
}

// Opens the list under the box, the chosen item marked and in sight.
void openList(Mirror& m, const Snapshot& s, int selection) {
    GtkWidget* popup = m.extra;
    GtkTreeView* tree = treeOf(popup);
    GdkWindow* window = gtk_widget_get_window(m.outer);
    if (!window) return;
    GtkAllocation box;
    gtk_widget_get_allocation(m.outer, &box);
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    int x = ox + box.x, top = oy + box.y, bottom = top + box.height;

    // The combo's rectangle is the box and its dropped list together.
    int rowHeight = 0;
    GtkCellRenderer* cell = GTK_CELL_RENDERER(
        gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(tree, 0)))->data);
    gtk_cell_renderer_get_preferred_height(cell, GTK_WIDGET(tree), nullptr, &rowHeight);
    int separator = 0;
    gtk_widget_style_get(GTK_WIDGET(tree), "vertical-separator", &separator, nullptr);
    rowHeight = std::max(rowHeight + separator, 1);
    int count = std::max<int>(static_cast<int>(m.items.size()), 1);
    int room = std::max(static_cast<int>(s.rect.bottom - s.rect.top) - comboHeight(s), rowHeight * 3);
    int rows = std::clamp(room / rowHeight, 1, count);
    int height = rows * rowHeight + 2;
    // A scroll bar only for a list longer than the room (it would ask for
    // its own height otherwise).
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(gtk_bin_get_child(GTK_BIN(popup))), GTK_POLICY_NEVER,
                                   rows < count ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);

    GdkRectangle area{0, 0, 0, 0};
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window))
        gdk_monitor_get_workarea(monitor, &area);
    int y = bottom;
    if (area.height > 0 && y + height > area.y + area.height && top - height >= area.y) y = top - height;
    gtk_widget_set_size_request(popup, box.width, height);
    gtk_window_resize(GTK_WINDOW(popup), box.width, height);
    gtk_window_move(GTK_WINDOW(popup), x, y);
    if (GtkWindow* owner = GtkView::instance().gtkWindowOf(m.hwnd)) gtk_window_set_transient_for(GTK_WINDOW(popup), owner);
    gtk_widget_show(popup);

    GtkTreeSelection* chosen = gtk_tree_view_get_selection(tree);
    gtk_tree_selection_unselect_all(chosen);
    if (selection >= 0 && selection < static_cast<int>(m.items.size())) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(selection, -1);
        gtk_tree_selection_select_path(chosen, path);
        gtk_tree_view_scroll_to_cell(tree, path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
    }
    gtk_widget_grab_focus(GTK_WIDGET(tree));
    gtk_grab_add(popup);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(popup));
    gdk_seat_grab(seat, gtk_widget_get_window(popup), GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr,
                  nullptr);
}

}  // namespace

int comboHeight(const Snapshot& s) {
    LOGFONTA font = defaultFont();
    if (s.font) GetObjectA(s.font, sizeof font, &font);
    std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
    return static_cast<int>(pixelSize(familyForFace(face), font.lfHeight)) + 12;
}

void createCombo(Mirror& m, const Snapshot& s) {
    GtkWidget* arrow = gtk_image_new_from_icon_name("pan-down-symbolic", GTK_ICON_SIZE_BUTTON);
    if (hasEntry(s)) {
        // An edit field and the arrow, joined as one box.
        m.outer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(m.outer), GTK_STYLE_CLASS_LINKED);
        m.control = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(m.control), 1);
        gtk_style_context_add_class(gtk_widget_get_style_context(m.control), "combo");
        g_signal_connect(m.control, "insert-text", G_CALLBACK(comboEntryInsert), m.hwnd);
        g_signal_connect(m.control, "delete-text", G_CALLBACK(comboEntryDelete), m.hwnd);
        trackEntrySelection(m.control, m.hwnd, true);
        GtkWidget* button = gtk_button_new();
        gtk_widget_set_can_focus(button, FALSE);
        gtk_style_context_add_class(gtk_widget_get_style_context(button), "combo");
        gtk_container_add(GTK_CONTAINER(button), arrow);
        g_signal_connect(button, "clicked", G_CALLBACK(boxClicked), m.hwnd);
        gtk_box_pack_start(GTK_BOX(m.outer), m.control, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(m.outer), button, FALSE, FALSE, 0);
    } else {
        // The chosen text and the arrow on one button.
        m.control = gtk_button_new();
        gtk_style_context_add_class(gtk_widget_get_style_context(m.control), "combo");
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        GtkWidget* label = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_label_set_width_chars(GTK_LABEL(label), 1);
        gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(row), arrow, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(m.control), row);
        g_object_set_data(G_OBJECT(m.control), "orva-label", label);
        g_signal_connect(m.control, "clicked", G_CALLBACK(boxClicked), m.hwnd);
        m.outer = m.control;
    }
    g_signal_connect(m.control, "focus-in-event", G_CALLBACK(forwardFocus), m.hwnd);
    // As high as the desktop's drop-down lists (OrvaFixed grows its line).
    g_object_set_data(G_OBJECT(m.outer), "orva-grows", GINT_TO_POINTER(ORVA_GROWS_LINE));
    gtk_widget_show_all(m.outer);
    m.extra = makeList(m);
}

void updateCombo(Mirror& m, const Snapshot& s) {
    int count = static_cast<int>(SendMessageA(m.hwnd, CB_GETCOUNT, 0, 0));
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(itemText(m.hwnd, i));
    if (items != m.items) {
        gtk_list_store_clear(m.store);
        for (auto& i : items) gtk_list_store_insert_with_values(m.store, nullptr, -1, 0, displayText(i).c_str(), -1);
        m.items = items;
    }
    // A drop-down list shows the chosen item's text, the others their edit
    // field: both are the window's text.
    if (m.shownText != s.text) {
        if (hasEntry(s)) gtk_entry_set_text(GTK_ENTRY(m.control), displayText(s.text).c_str());
        else gtk_label_set_text(GTK_LABEL(g_object_get_data(G_OBJECT(m.control), "orva-label")), displayText(s.text).c_str());
        m.shownText = s.text;
    }
    // The edit field's caret and selection are the core's.
    if (hasEntry(s)) {
        showEntrySelection(GTK_ENTRY(m.control), m.hwnd, s.text);
        showEntryOverwrite(GTK_ENTRY(m.control), m.hwnd);
    }
    bool dropped = SendMessageA(m.hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
    if (dropped && !gtk_widget_get_visible(m.extra) && gtk_widget_get_mapped(m.outer)) {
        // Without a chosen item, the one the edit field names is marked.
        int selection = static_cast<int>(SendMessageA(m.hwnd, CB_GETCURSEL, 0, 0));
        if (selection < 0 && !s.text.empty())
            selection = static_cast<int>(SendMessageA(m.hwnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(s.text.c_str())));
        openList(m, s, selection);
    }
    else if (!dropped || !gtk_widget_get_mapped(m.outer))
        closeList(m.extra);
    applyCss(m, m.control, styleCss(s, true));
    applyCss(m, GTK_WIDGET(treeOf(m.extra)), styleCss(s, true));
}

}  // namespace win32::gtkview
