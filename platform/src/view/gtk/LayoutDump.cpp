// Where every shown window, list row, tab, arrow, message-box button and
// menu item is on the screen, written to the file that ORVA_VIEW_LAYOUT
// names (only then). The desktop tests read it to know where to click with
// real X input, as a person knows by looking. One line per thing, fields
// separated by tabs, the text (UTF-8) last:
//   window <hwnd> <class> <x> <y> <width> <height> <flags> <missing> <text>
//     flags: c checked (check boxes, radio buttons), d disabled, f has the
//     keyboard focus, e an entry scrolled to show its end (its start out of
//     sight), - none of them;
//     missing: how many characters of the shown text the font could not
//     draw (boxes instead of glyphs); text: what GTK shows.
//   row <hwnd> <index> <x> <y> <width> <height> <s selected, - not>
//   tab <hwnd> <index> <x> <y> <width> <height> <label>
//   arrow <hwnd> <up|down> <x> <y> <width> <height>
//   dialog <kind> <x> <y> <width> <height> <title>
//     kind: messagebox, folderchooser, dropdown (a combo box's list), menu
//   button <kind> <x> <y> <width> <height> <label>
//   text <kind> <x> <y> <width> <height> <text>
//   menuitem <state> <x> <y> <width> <height> <label>
//   item <kind> <x> <y> <width> <height> <o open, s selected, - neither> <text>
//   tray <x> <y> <width> <height> <tip>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "../../user/Controls.h"
#include "../../user/WindowManager.h"
#include "GtkView.h"
#include "Text.h"

namespace win32::gtkview {

std::vector<std::pair<std::string, GdkRectangle>> trayIconAreas();

namespace {

std::string& target() {
    static auto* path = new std::string;
    return *path;
}

bool screenArea(GtkWidget* widget, GdkRectangle& r) {
    if (!gtk_widget_get_mapped(widget)) return false;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
    if (!window) return false;
    int ox = 0, oy = 0, wx = 0, wy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &wx, &wy)) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // Mapped but not yet given its place: GTK's 1x1 at -1,-1 is nowhere a
    // person could see or click it.
    if (a.x == -1 && a.y == -1 && a.width == 1 && a.height == 1) return false;
    r = GdkRectangle{ox + wx, oy + wy, a.width, a.height};
    return true;
}

std::string areaText(const GdkRectangle& r) {
    return std::to_string(r.x) + "\t" + std::to_string(r.y) + "\t" + std::to_string(r.width) + "\t" +
           std::to_string(r.height);
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    return text;
}

std::string handleText(HWND h) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(h)));
    return buffer;
}

// The shown rows of a tree (the folder browser's folders), with the text
// of their first text column and "o" for an open branch, "s" selected.
void dumpTreeItems(GtkTreeView* tree, const std::string& kind, std::ostringstream& out) {
    GdkWindow* bin = gtk_tree_view_get_bin_window(tree);
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    if (!bin || !model) return;
    int bx = 0, by = 0;
    gdk_window_get_origin(bin, &bx, &by);
    GdkRectangle visible;
    gtk_tree_view_get_visible_rect(tree, &visible);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    std::vector<GtkTreePath*> pending{gtk_tree_path_new_first()};
    while (!pending.empty()) {
        GtkTreePath* path = pending.back();
        pending.pop_back();
        GtkTreeIter iter;
        for (bool valid = gtk_tree_model_get_iter(model, &iter, path); valid;
             valid = gtk_tree_model_iter_next(model, &iter)) {
            GtkTreePath* here = gtk_tree_model_get_path(model, &iter);
            gchar* text = nullptr;
            gtk_tree_model_get(model, &iter, 0, &text, -1);
            GdkRectangle cell;
            gtk_tree_view_get_cell_area(tree, here, gtk_tree_view_get_column(tree, 0), &cell);
            bool open = gtk_tree_view_row_expanded(tree, here);
            // Cut to what the tree shows: a long name reaches past its edge.
            cell.width = std::min(cell.width, visible.width - cell.x);
            if (text && *text && cell.width > 0 && cell.height > 0 && cell.y + cell.height > 0 && cell.y < visible.height) {
                std::string state = std::string(open ? "o" : "") + (gtk_tree_selection_path_is_selected(selection, here) ? "s" : "");
                out << "item\t" << kind << "\t" << bx + cell.x << "\t" << by + cell.y << "\t" << cell.width << "\t"
                    << cell.height << "\t" << (state.empty() ? "-" : state) << "\t" << oneLine(text) << "\n";
            }
            g_free(text);
            if (open) {
                GtkTreePath* child = gtk_tree_path_copy(here);
                gtk_tree_path_down(child);
                pending.push_back(child);
            }
            gtk_tree_path_free(here);
        }
        gtk_tree_path_free(path);
    }
}

// Buttons, labels and menu items inside GTK's own windows.
void dumpInside(GtkWidget* widget, const std::string& kind, std::ostringstream& out) {
    GdkRectangle r;
    if (GTK_IS_MENU_ITEM(widget) && screenArea(widget, r)) {
        const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
        out << "menuitem\t" << (gtk_widget_is_sensitive(widget) ? "enabled" : "disabled") << "\t" << areaText(r)
            << "\t" << oneLine(label ? label : "") << "\n";
        return;
    }
    if (GTK_IS_BUTTON(widget) && screenArea(widget, r)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(widget));
        if (label) out << "button\t" << kind << "\t" << areaText(r) << "\t" << oneLine(label) << "\n";
    }
    if (GTK_IS_TREE_VIEW(widget) && screenArea(widget, r)) dumpTreeItems(GTK_TREE_VIEW(widget), kind, out);
    if (GTK_IS_LABEL(widget) && screenArea(widget, r))
        out << "text\t" << kind << "\t" << areaText(r) << "\t" << oneLine(gtk_label_get_text(GTK_LABEL(widget)))
            << "\n";
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) dumpInside(GTK_WIDGET(c->data), kind, out);
        g_list_free(children);
    }
}

std::string dump(GtkView& view) {
    std::ostringstream out;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) {
        GtkWidget* top = GTK_WIDGET(t->data);
        if (!gtk_widget_get_mapped(top)) continue;
        const char* name = gtk_widget_get_name(top);
        std::string kind = std::strcmp(name, "orva-message-box") == 0      ? "messagebox"
                           : std::strcmp(name, "orva-folder-browser") == 0 ? "folderchooser"
                           : std::strcmp(name, "orva-drop-down") == 0      ? "dropdown"
                                                                            : "";
        GtkWidget* child = GTK_IS_BIN(top) ? gtk_bin_get_child(GTK_BIN(top)) : nullptr;
        if (child && GTK_IS_MENU(child)) kind = "menu";
        if (kind.empty()) continue;
        GdkRectangle r;
        if (!screenArea(top, r)) continue;
        const char* title = gtk_window_get_title(GTK_WINDOW(top));
        out << "dialog\t" << kind << "\t" << areaText(r) << "\t" << oneLine(title ? title : name) << "\n";
        dumpInside(top, kind, out);
    }
    g_list_free(tops);
    (void)view;
    return out.str();
}

// GTK's spin button has its two buttons as input windows of its own, its
// text's left of them: the rightmost is up (+), the next down (-). Their
// areas on the screen in that order; none while it is not shown.
std::vector<GdkRectangle> spinButtonAreas(GtkWidget* spin) {
    std::vector<std::pair<int, GdkWindow*>> inputs;
    GdkWindow* own = gtk_widget_get_window(spin);
    for (GList* w = own && gtk_widget_get_mapped(spin) ? gdk_window_peek_children(own) : nullptr; w; w = w->next) {
        gpointer data = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(w->data), &data);
        if (data != spin || !gdk_window_is_visible(GDK_WINDOW(w->data))) continue;
        int x = 0, y = 0;
        gdk_window_get_origin(GDK_WINDOW(w->data), &x, &y);
        inputs.emplace_back(x, GDK_WINDOW(w->data));
    }
    std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GdkRectangle> areas;
    for (size_t i = 0; inputs.size() >= 3 && i < 2; ++i) {
        GdkWindow* panel = inputs[inputs.size() - 1 - i].second;
        int x = 0, y = 0;
        gdk_window_get_origin(panel, &x, &y);
        areas.push_back(GdkRectangle{x, y, gdk_window_get_width(panel), gdk_window_get_height(panel)});
    }
    return areas;
}

// What a mirror shows as text, and how many of its characters have no glyph.
int shownText(const Mirror& m, std::string& text) {
    PangoLayout* layout = nullptr;
    GtkWidget* label = nullptr;
    switch (m.kind) {
    case Kind::Label: label = m.control; break;
    case Kind::Push:
    case Kind::Check:
    case Kind::Radio: label = gtk_bin_get_child(GTK_BIN(m.control)); break;
    case Kind::Group: label = gtk_frame_get_label_widget(GTK_FRAME(m.control)); break;
    case Kind::Edit:
    case Kind::Spin:
        text = gtk_entry_get_text(GTK_ENTRY(m.control));
        layout = gtk_entry_get_layout(GTK_ENTRY(m.control));
        break;
    case Kind::Combo:
        if (GTK_IS_ENTRY(m.control)) {
            text = gtk_entry_get_text(GTK_ENTRY(m.control));
            layout = gtk_entry_get_layout(GTK_ENTRY(m.control));
        } else {
            label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(m.control), "orva-label"));
        }
        break;
    case Kind::MultiEdit: {
        GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m.control));
        GtkTextIter from, to;
        gtk_text_buffer_get_bounds(b, &from, &to);
        gchar* t = gtk_text_buffer_get_text(b, &from, &to, FALSE);
        text = t ? t : "";
        g_free(t);
        break;
    }
    case Kind::Window: text = gtk_window_get_title(GTK_WINDOW(m.outer)) ? gtk_window_get_title(GTK_WINDOW(m.outer)) : ""; break;
    default: text = plainText(win32::user::rawText(m.hwnd)); break;
    }
    if (label && GTK_IS_LABEL(label)) {
        text = gtk_label_get_text(GTK_LABEL(label));
        layout = gtk_label_get_layout(GTK_LABEL(label));
    }
    return layout ? pango_layout_get_unknown_glyphs_count(layout) : 0;
}

gboolean tick(gpointer) {
    static auto* last = new std::string("\x01");  // the first dump is always written
    GtkView& view = GtkView::instance();
    std::string text = view.layoutText() + dump(view);
    for (auto& [tip, area] : trayIconAreas()) text += "tray\t" + areaText(area) + "\t" + oneLine(tip) + "\n";
    if (text == *last) return G_SOURCE_CONTINUE;
    std::string temp = target() + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::rename(temp.c_str(), target().c_str());
        *last = text;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

std::string GtkView::layoutText() {
    std::ostringstream out;
    for (auto& [hwnd, m] : mirrors) {
        GdkRectangle r;
        if (!m.outer || !screenArea(m.kind == Kind::Window ? m.fixed : m.outer, r)) continue;
        // A spin field's own area is its text, left of its two buttons
        // (reported as the arrows below): a click in its middle types.
        std::vector<GdkRectangle> spinButtons;
        if (m.kind == Kind::Spin) {
            spinButtons = spinButtonAreas(m.control);
            if (spinButtons.size() == 2 && spinButtons[1].x > r.x) r.width = spinButtons[1].x - r.x;
        }
        std::string cls = win32::user::classNameOf(hwnd);
        std::string state;
        if ((m.kind == Kind::Check || m.kind == Kind::Radio) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m.control)))
            state += "c";
        if (!gtk_widget_is_sensitive(m.control)) state += "d";
        if (gtk_widget_has_focus(m.control)) state += "f";
        // An entry whose start is scrolled out of sight (a long path shows
        // its end).
        if (GTK_IS_ENTRY(m.control)) {
            int offset = 0;
            g_object_get(m.control, "scroll-offset", &offset, nullptr);
            if (offset > 0) state += "e";
        }
        if (state.empty()) state = "-";
        std::string shown;
        int missing = shownText(m, shown);
        out << "window\t" << handleText(hwnd) << "\t" << cls << "\t" << areaText(r) << "\t" << state << "\t"
            << missing << "\t" << oneLine(shown) << "\n";
        if (m.kind == Kind::List && m.store) {
            GtkTreeView* tree = GTK_TREE_VIEW(m.control);
            int rows = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(m.store), nullptr);
            GdkWindow* bin = gtk_tree_view_get_bin_window(tree);
            int bx = 0, by = 0;
            if (bin) gdk_window_get_origin(bin, &bx, &by);
            GdkRectangle visible;
            gtk_tree_view_get_visible_rect(tree, &visible);
            GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
            for (int i = 0; i < rows && bin; ++i) {
                GtkTreePath* path = gtk_tree_path_new_from_indices(i, -1);
                GdkRectangle cell;
                gtk_tree_view_get_background_area(tree, path, nullptr, &cell);
                bool selected = gtk_tree_selection_path_is_selected(selection, path);
                gtk_tree_path_free(path);
                // Background areas are in bin-window coordinates already.
                if (cell.y + cell.height <= 0 || cell.y >= visible.height) continue;
                GdkRectangle row{bx + cell.x, by + cell.y, std::min(cell.width, r.width), cell.height};
                if (row.width <= 0) row.width = r.width;
                out << "row\t" << handleText(hwnd) << "\t" << i << "\t" << areaText(row) << "\t"
                    << (selected ? "s" : "-") << "\n";
            }
        }
        if (m.kind == Kind::Tab) {
            GtkNotebook* book = GTK_NOTEBOOK(m.control);
            for (int i = 0; i < gtk_notebook_get_n_pages(book); ++i) {
                GtkWidget* label = gtk_notebook_get_tab_label(book, gtk_notebook_get_nth_page(book, i));
                GdkRectangle t;
                if (label && screenArea(label, t))
                    out << "tab\t" << handleText(hwnd) << "\t" << i << "\t" << areaText(t) << "\t"
                        << oneLine(gtk_label_get_text(GTK_LABEL(label))) << "\n";
            }
        }
        if (m.kind == Kind::Spin) {
            HWND arrows = win32::user::spinArrowsOf(hwnd);
            for (size_t i = 0; arrows && i < spinButtons.size(); ++i)
                out << "arrow\t" << handleText(arrows) << "\t" << (i == 0 ? "up" : "down") << "\t"
                    << areaText(spinButtons[i]) << "\n";
        }
        if (m.kind == Kind::UpDown) {
            GList* arrows = gtk_container_get_children(GTK_CONTAINER(m.control));
            for (GList* a = arrows; a; a = a->next) {
                GdkRectangle ar;
                auto* which = static_cast<const char*>(g_object_get_data(G_OBJECT(a->data), "orva-arrow"));
                if (which && screenArea(GTK_WIDGET(a->data), ar))
                    out << "arrow\t" << handleText(hwnd) << "\t" << which << "\t" << areaText(ar) << "\n";
            }
            g_list_free(arrows);
        }
    }
    return out.str();
}

void startLayoutDump() {
    const char* path = std::getenv("ORVA_VIEW_LAYOUT");
    if (!path || !*path) return;
    target() = path;
    // Below GTK's redraw: what the file says is on the screen is drawn.
    g_timeout_add_full(G_PRIORITY_LOW, 100, tick, nullptr, nullptr);
}


}  // namespace win32::gtkview
