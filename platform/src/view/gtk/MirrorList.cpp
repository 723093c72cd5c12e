// SysListView32 in report view: a GtkTreeView over a list store with one
// text column per list column and, per cell, the colours the last custom
// draw chose. Clicks on rows are the core's user actions (selection, then
// NM_CLICK, NM_DBLCLK or NM_RCLICK to the parent); a click on a header is
// LVN_COLUMNCLICK. GTK never selects by itself: the sync shows the core's
// selection.
#include <algorithm>
#include <set>

#include "../../user/Controls.h"
#include "../../user/WindowManager.h"
#include "GtkView.h"
#include "MirrorKinds.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

struct ColumnInfo {
    std::string text;
    int width = 0;
    int format = LVCFMT_LEFT;
    int subItem = 0;
};

std::vector<ColumnInfo> columnsOf(HWND hwnd) {
    std::vector<ColumnInfo> out;
    for (int i = 0;; ++i) {
        char text[260] = {};
        LVCOLUMNA c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        c.pszText = text;
        c.cchTextMax = sizeof text;
        if (!SendMessageA(hwnd, LVM_GETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c))) break;
        out.push_back(ColumnInfo{text, c.cx, c.fmt, c.iSubItem});
    }
    return out;
}

std::string cellText(HWND hwnd, int row, int subItem) {
    std::vector<char> buffer(512);
    for (;;) {
        LVITEMA item{};
        item.iSubItem = subItem;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        auto n = static_cast<size_t>(SendMessageA(hwnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                                  reinterpret_cast<LPARAM>(&item)));
        if (n + 1 < buffer.size() || buffer.size() > (1u << 20)) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

void headerClicked(GtkTreeViewColumn* column, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), "orva-column"));
    GtkView::instance().postAction(hwnd, [hwnd, index] { userClickListColumn(hwnd, index); });
}

gboolean rowButton(GtkWidget* widget, GdkEventButton* e, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    GtkTreeView* view = GTK_TREE_VIEW(widget);
    if (e->window != gtk_tree_view_get_bin_window(view)) return FALSE;  // the header's own
    if (e->type == GDK_BUTTON_RELEASE || e->type == GDK_3BUTTON_PRESS) return TRUE;
    if (e->button != 1 && e->button != 3) return TRUE;
    gtk_widget_grab_focus(widget);
    GtkView::instance().notePress(reinterpret_cast<GdkEvent*>(e));
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* column = nullptr;
    int row = -1, subItem = 0;
    if (gtk_tree_view_get_path_at_pos(view, static_cast<int>(e->x), static_cast<int>(e->y), &path, &column, nullptr,
                                      nullptr)) {
        row = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
        if (column) subItem = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), "orva-subitem"));
    }
    Mirror* m = GtkView::instance().mirrorOf(hwnd);
    if (!m) return TRUE;
    UINT code;
    if (e->button == 3) {
        code = NM_RCLICK;
    } else if (e->type == GDK_2BUTTON_PRESS) {
        code = NM_DBLCLK;
    } else {
        // The second press of a double click comes before GTK knows it is
        // one: it is that double click's, not a click of its own.
        guint32 doubleTime = 400;
        g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &doubleTime, nullptr);
        bool second = m->lastPressRow == row && e->time - m->lastPressTime <= doubleTime;
        m->lastPressTime = e->time;
        m->lastPressRow = row;
        if (second) return TRUE;
        code = NM_CLICK;
    }
    if (code == NM_DBLCLK) m->lastPressRow = -2;
    // userClickListItem's NM_DBLCLK sends NM_CLICK first, as a test's double
    // click must; here the first press already did.
    GtkView::instance().postAction(hwnd, [hwnd, row, subItem, code] {
        if (code == NM_DBLCLK) {
            NMITEMACTIVATE a{};
            a.iItem = row;
            a.iSubItem = subItem;
            notifyParent(hwnd, &a.hdr, NM_DBLCLK);
        } else {
            userClickListItem(hwnd, row, subItem, code);
        }
    });
    return TRUE;
}

// GTK may select a row on its own (when the list takes the focus): the
// core's selection is shown again.
void selectionChanged(GtkTreeSelection*, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    if (!GtkView::instance().inSync(hwnd)) GtkView::instance().markDirty(hwnd);
}

// Rows read around the ones in sight, and of a list not laid out yet.
constexpr int visibleMargin = 8;
constexpr int unseenRows = 64;

// One row's texts and colours as the core has them.
void showRow(Mirror& m, GtkTreeModel* model, GtkTreeIter* iter, int row) {
    for (size_t c = 0; c < m.columnSubItems.size(); ++c) {
        int sub = m.columnSubItems[c];
        std::string text = displayText(cellText(m.hwnd, row, sub));
        COLORREF fg = 0, bg = 0xFFFFFF;
        bool customised = false;
        bool drawn = listCellLook(m.hwnd, row, sub, fg, bg, customised);
        gchar *shownText = nullptr, *shownFg = nullptr, *shownBg = nullptr;
        gtk_tree_model_get(model, iter, static_cast<gint>(c * 3), &shownText, static_cast<gint>(c * 3 + 1), &shownFg,
                           static_cast<gint>(c * 3 + 2), &shownBg, -1);
        std::string fgText = drawn ? cssColour(fg) : std::string();
        std::string bgText =
            (drawn && bg != 0xFFFFFF && bg != CLR_NONE && bg != CLR_DEFAULT) ? cssColour(bg) : std::string();
        auto same = [](const gchar* shown, const std::string& wanted) {
            return wanted.empty() ? shown == nullptr : (shown && wanted == shown);
        };
        if (!shownText || text != shownText)
            gtk_list_store_set(m.store, iter, static_cast<gint>(c * 3), text.c_str(), -1);
        if (!same(shownFg, fgText) || !same(shownBg, bgText))
            gtk_list_store_set(m.store, iter, static_cast<gint>(c * 3 + 1), fgText.empty() ? nullptr : fgText.c_str(),
                               static_cast<gint>(c * 3 + 2), bgText.empty() ? nullptr : bgText.c_str(), -1);
        g_free(shownText);
        g_free(shownFg);
        g_free(shownBg);
    }
}

// Rows that scroll into sight are read.
void scrolled(GtkAdjustment*, gpointer hwnd) { GtkView::instance().markDirty(static_cast<HWND>(hwnd)); }

void rebuildColumns(Mirror& m, const std::vector<ColumnInfo>& columns, bool clickable) {
    GtkTreeView* view = GTK_TREE_VIEW(m.control);
    while (GtkTreeViewColumn* c = gtk_tree_view_get_column(view, 0)) gtk_tree_view_remove_column(view, c);
    size_t n = std::max<size_t>(columns.size(), 1);
    // Per column: text, foreground, background.
    std::vector<GType> types(n * 3, G_TYPE_STRING);
    GtkListStore* store = gtk_list_store_newv(static_cast<gint>(types.size()), types.data());
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(store));
    if (m.store) g_object_unref(m.store);
    m.store = store;
    m.columnSubItems.clear();
    for (size_t i = 0; i < n; ++i) {
        ColumnInfo info = i < columns.size() ? columns[i] : ColumnInfo{};
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        float align = info.format == LVCFMT_RIGHT ? 1.0f : info.format == LVCFMT_CENTER ? 0.5f : 0.0f;
        g_object_set(cell, "xalign", align, "ypad", 0, "xpad", 1, nullptr);
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
            plainText(info.text).c_str(), cell, "text", static_cast<gint>(i * 3), "foreground",
            static_cast<gint>(i * 3 + 1), "cell-background", static_cast<gint>(i * 3 + 2), nullptr);
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(column, std::max(info.width, 1));
        gtk_tree_view_column_set_resizable(column, TRUE);
        gtk_tree_view_column_set_alignment(column, align);
        gtk_tree_view_column_set_clickable(column, clickable ? TRUE : FALSE);
        g_object_set_data(G_OBJECT(column), "orva-column", GINT_TO_POINTER(static_cast<int>(i)));
        g_object_set_data(G_OBJECT(column), "orva-subitem", GINT_TO_POINTER(info.subItem));
        g_signal_connect(column, "clicked", G_CALLBACK(headerClicked), m.hwnd);
        gtk_tree_view_append_column(view, column);
        m.columnSubItems.push_back(info.subItem);
    }
}

}  // namespace

void createList(Mirror& m, const Snapshot& s) {
    m.control = gtk_tree_view_new();
    GtkTreeView* view = GTK_TREE_VIEW(m.control);
    gtk_tree_view_set_headers_visible(view, (s.style & LVS_NOCOLUMNHEADER) ? FALSE : TRUE);
    gtk_tree_view_set_enable_search(view, FALSE);
    // Every row is one line high: GTK need not measure them (long lists).
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(view),
                                (s.style & LVS_SINGLESEL) ? GTK_SELECTION_SINGLE : GTK_SELECTION_MULTIPLE);
    g_signal_connect(m.control, "button-press-event", G_CALLBACK(rowButton), m.hwnd);
    g_signal_connect(m.control, "button-release-event", G_CALLBACK(rowButton), m.hwnd);
    g_signal_connect(m.control, "focus-in-event", G_CALLBACK(forwardFocus), m.hwnd);
    g_signal_connect(gtk_tree_view_get_selection(view), "changed", G_CALLBACK(selectionChanged), m.hwnd);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    // Scroll bars stay in sight, as on a Win32 desktop.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_container_add(GTK_CONTAINER(scroller), m.control);
    GtkAdjustment* rows = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    g_signal_connect(rows, "value-changed", G_CALLBACK(scrolled), m.hwnd);
    g_signal_connect(rows, "changed", G_CALLBACK(scrolled), m.hwnd);
    gtk_widget_show(m.control);
    m.outer = scroller;
}

void updateList(Mirror& m, const Snapshot& s) {
    auto columns = columnsOf(m.hwnd);
    std::string key;
    for (auto& c : columns) key += c.text + '\t' + std::to_string(c.width) + '\t' + std::to_string(c.format) + '\t' +
                                   std::to_string(c.subItem) + '\n';
    bool clickable = !(s.style & LVS_NOSORTHEADER);
    if (!m.store || key != m.columnsKey) {
        rebuildColumns(m, columns, clickable);
        m.columnsKey = key;
    }
    GtkTreeView* view = GTK_TREE_VIEW(m.control);
    DWORD ex = static_cast<DWORD>(SendMessageA(m.hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    gtk_tree_view_set_grid_lines(view, (ex & LVS_EX_GRIDLINES) ? GTK_TREE_VIEW_GRID_LINES_BOTH
                                                               : GTK_TREE_VIEW_GRID_LINES_NONE);
    int rows = static_cast<int>(SendMessageA(m.hwnd, LVM_GETITEMCOUNT, 0, 0));
    GtkTreeModel* model = GTK_TREE_MODEL(m.store);
    int have = gtk_tree_model_iter_n_children(model, nullptr);
    GtkTreeIter iter;
    while (have > rows && gtk_tree_model_iter_nth_child(model, &iter, nullptr, have - 1)) {
        gtk_list_store_remove(m.store, &iter);
        --have;
    }
    for (; have < rows; ++have) gtk_list_store_append(m.store, &iter);
    // The rows in sight (and a few around them) are read again at every
    // sync, texts and custom-draw colours, as a Win32 list view asks only
    // for the rows it paints; the others when they scroll into sight. A
    // long list (the log page's, after a long session) costs no more.
    int first = 0, last = rows - 1;
    GtkTreePath *from = nullptr, *to = nullptr;
    if (gtk_tree_view_get_visible_range(view, &from, &to)) {
        first = std::max(0, gtk_tree_path_get_indices(from)[0] - visibleMargin);
        last = std::min(rows - 1, gtk_tree_path_get_indices(to)[0] + visibleMargin);
    } else if (rows > unseenRows) {
        last = unseenRows - 1;  // not laid out yet: its first screen
    }
    if (from) gtk_tree_path_free(from);
    if (to) gtk_tree_path_free(to);
    for (int row = first; row <= last && gtk_tree_model_iter_nth_child(model, &iter, nullptr, row); ++row)
        showRow(m, model, &iter, row);
    // The selection as the core has it, from its selected rows.
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    std::set<int> selected;
    for (int i = -1; (i = static_cast<int>(SendMessageA(m.hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(i),
                                                        LVNI_SELECTED))) >= 0 &&
                     i < rows;)
        selected.insert(i);
    GList* shown = gtk_tree_selection_get_selected_rows(selection, nullptr);
    for (GList* p = shown; p; p = p->next) {
        int row = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(p->data))[0];
        if (!selected.erase(row)) gtk_tree_selection_unselect_path(selection, static_cast<GtkTreePath*>(p->data));
    }
    g_list_free_full(shown, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    for (int row : selected) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    }
    // A focused row that moved (the list keys, a click) comes into sight,
    // as a Win32 list scrolls to it.
    int focused = static_cast<int>(SendMessageA(m.hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (focused != m.focusRow && focused >= 0 && focused < rows) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(focused, -1);
        gtk_tree_view_scroll_to_cell(view, path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
    }
    m.focusRow = focused;
    applyCss(m, m.control, styleCss(s, false));
}

}  // namespace win32::gtkview
