// The small controls: the up-down arrows, the progress bar and the
// property sheet's tab control (combo boxes: MirrorCombo.cpp). What a person picks goes to the
// core as the user action the control would take (the core then sends the
// control's notifications).
#include <cstring>

#include "../../user/Controls.h"
#include "../../user/WindowManager.h"
#include "Fonts.h"
#include "GtkView.h"
#include "MirrorKinds.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

// Both arrows share this handler; the step comes from the "orva-delta" that createUpDown stored on
// the button. The action captures plain values, so it needs nothing from the button when it runs
// later.
void arrowClicked(GtkButton* button, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    int delta = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "orva-delta"));
    GtkView::instance().postAction(hwnd, [hwnd, delta] { userClickUpDown(hwnd, delta); });
}

void tabSwitched(GtkNotebook*, GtkWidget*, guint page, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    // updateTab's own page changes raise "switch-page" too; without this check they would go back
    // to the core as a person's picks.
    if (GtkView::instance().inSync(hwnd)) return;
    GtkView::instance().postAction(hwnd, [hwnd, page] { userSelectTab(hwnd, static_cast<int>(page)); });
}

}  // namespace

// ---- up-down ----

void createUpDown(Mirror& m, const Snapshot& s) {
    bool horizontal = (s.style & UDS_HORZ) != 0;
    m.control = gtk_box_new(horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(m.control), TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(m.control), "orva-updown");
    // Up (or right) moves toward the upper bound.
    const char* icons[2] = {horizontal ? "pan-start-symbolic" : "pan-up-symbolic",
                            horizontal ? "pan-end-symbolic" : "pan-down-symbolic"};
    // In the order of the icons: a vertical pair has +1 first (top), a horizontal one -1 first
    // (left).
    int deltas[2] = {horizontal ? -1 : 1, horizontal ? 1 : -1};
    for (int i = 0; i < 2; ++i) {
        GtkWidget* b = gtk_button_new_from_icon_name(icons[i], GTK_ICON_SIZE_MENU);
        // A click on an arrow must not take the keyboard focus from the field the person is in.
        gtk_widget_set_can_focus(b, FALSE);
        g_object_set_data(G_OBJECT(b), "orva-delta", GINT_TO_POINTER(deltas[i]));
        // The tag follows the sign of the step, so the right arrow of a horizontal pair is "up" as
        // well. The strings are literals and need no destroy function.
        g_object_set_data(G_OBJECT(b), "orva-arrow", const_cast<char*>(deltas[i] > 0 ? "up" : "down"));
        g_signal_connect(b, "clicked", G_CALLBACK(arrowClicked), m.hwnd);
        gtk_box_pack_start(GTK_BOX(m.control), b, TRUE, TRUE, 0);
    }
    gtk_widget_show_all(m.control);
    m.outer = m.control;
}

// The arrows show two fixed icons and no position, so a sync has nothing to change.
void updateUpDown(Mirror&, const Snapshot&) {}

// ---- progress bar ----

void createProgress(Mirror& m, const Snapshot&) {
    m.control = gtk_progress_bar_new();
    gtk_widget_set_valign(m.control, GTK_ALIGN_CENTER);
    gtk_widget_show(m.control);
    m.outer = m.control;
}

void updateProgress(Mirror& m, const Snapshot&) {
    PBRANGE range{};
    SendMessageA(m.hwnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    auto position = static_cast<double>(SendMessageA(m.hwnd, PBM_GETPOS, 0, 0));
    // Converted before subtracting, so that a very wide range cannot overflow an int. With a range
    // of 100 to 300 and position 150 the fraction is 50 / 200 = 0.25; an empty or reversed range
    // shows an empty bar instead of dividing by zero.
    double span = static_cast<double>(range.iHigh) - range.iLow;
    double fraction = span > 0 ? (position - range.iLow) / span : 0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m.control), std::clamp(fraction, 0.0, 1.0));
}

// ---- tab control ----

void createTab(Mirror& m, const Snapshot&) {
    m.control = gtk_notebook_new();
    // Without this the notebook would ask for the width of all its tabs together.
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(m.control), TRUE);
    gtk_widget_set_can_focus(m.control, FALSE);
    g_signal_connect(m.control, "switch-page", G_CALLBACK(tabSwitched), m.hwnd);
    gtk_widget_show(m.control);
    m.outer = m.control;
}

void updateTab(Mirror& m, const Snapshot& s) {
    GtkNotebook* notebook = GTK_NOTEBOOK(m.control);
    int count = static_cast<int>(SendMessageA(m.hwnd, TCM_GETITEMCOUNT, 0, 0));
    std::vector<std::string> labels;
    for (int i = 0; i < count; ++i) {
        // Zeroed for each item, so that one the core does not fill in gives an empty label and not
        // the previous tab's.
        char text[256] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(m.hwnd, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        labels.push_back(text);
    }
    // Rebuilding drops every page and with it the current one, so it happens only when a label or
    // the count differs from the last sync.
    if (labels != m.items) {
        while (gtk_notebook_get_n_pages(notebook) > 0) gtk_notebook_remove_page(notebook, -1);
        // The pages themselves are the sheet's page dialogs, laid over the
        // notebook: its own pages stay empty.
        for (auto& l : labels) {
            GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            // GTK does not switch to a page whose child is hidden, so even an empty one must be
            // shown.
            gtk_widget_show(empty);
            GtkWidget* label = gtk_label_new_with_mnemonic(mnemonicText(l).c_str());
            gtk_notebook_append_page(notebook, empty, label);
        }
        m.items = labels;
    }
    // Applied after the rebuild, which leaves the notebook on a page of GTK's choosing. With no
    // tab selected (-1) the notebook keeps the page it has.
    int current = static_cast<int>(SendMessageA(m.hwnd, TCM_GETCURSEL, 0, 0));
    if (current >= 0 && current < count && gtk_notebook_get_current_page(notebook) != current)
        gtk_notebook_set_current_page(notebook, current);
    applyCss(m, m.control, styleCss(s, false));
}

}  // namespace win32::gtkview
