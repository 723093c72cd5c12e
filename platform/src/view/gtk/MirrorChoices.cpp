// The small controls: combo boxes, the up-down arrows, the progress bar
// and the property sheet's tab control. What a person picks goes to the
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

void comboChanged(GtkComboBox* combo, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    if (GtkView::instance().inSync(hwnd)) return;
    int index = gtk_combo_box_get_active(combo);
    if (index < 0) return;  // typing into the entry, not a choice
    GtkView::instance().postAction(hwnd, [hwnd, index] { userSelectComboItem(hwnd, index); });
}

void comboEntryInsert(GtkEditable* e, gchar*, gint, gpointer, gpointer hwnd) {
    if (!GtkView::instance().inSync(static_cast<HWND>(hwnd))) g_signal_stop_emission_by_name(e, "insert-text");
}
void comboEntryDelete(GtkEditable* e, gint, gint, gpointer hwnd) {
    if (!GtkView::instance().inSync(static_cast<HWND>(hwnd))) g_signal_stop_emission_by_name(e, "delete-text");
}

void arrowClicked(GtkButton* button, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    int delta = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "orva-delta"));
    GtkView::instance().postAction(hwnd, [hwnd, delta] { userClickUpDown(hwnd, delta); });
}

void tabSwitched(GtkNotebook*, GtkWidget*, guint page, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    if (GtkView::instance().inSync(hwnd)) return;
    GtkView::instance().postAction(hwnd, [hwnd, page] { userSelectTab(hwnd, static_cast<int>(page)); });
}

std::string itemText(HWND hwnd, UINT lengthMessage, UINT textMessage, int index) {
    LRESULT len = SendMessageA(hwnd, lengthMessage, static_cast<WPARAM>(index), 0);
    if (len < 0) return {};
    std::string text(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(hwnd, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace

// ---- combo boxes ----

int comboHeight(const Snapshot& s) {
    LOGFONTA font = defaultFont();
    if (s.font) GetObjectA(s.font, sizeof font, &font);
    std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
    return static_cast<int>(pixelSize(familyForFace(face), font.lfHeight)) + 12;
}

void createCombo(Mirror& m, const Snapshot& s) {
    bool withEntry = (s.style & 3) != CBS_DROPDOWNLIST && !equalsNoCase(s.className, WC_COMBOBOXEXA);
    m.control = withEntry ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
    g_signal_connect(m.control, "changed", G_CALLBACK(comboChanged), m.hwnd);
    g_signal_connect(m.control, "focus-in-event", G_CALLBACK(forwardFocus), m.hwnd);
    if (withEntry) {
        GtkWidget* entry = gtk_bin_get_child(GTK_BIN(m.control));
        g_signal_connect(entry, "insert-text", G_CALLBACK(comboEntryInsert), m.hwnd);
        g_signal_connect(entry, "delete-text", G_CALLBACK(comboEntryDelete), m.hwnd);
        g_signal_connect(entry, "focus-in-event", G_CALLBACK(forwardFocus), m.hwnd);
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    }
    gtk_widget_show(m.control);
    m.outer = m.control;
}

void updateCombo(Mirror& m, const Snapshot& s) {
    int count = static_cast<int>(SendMessageA(m.hwnd, CB_GETCOUNT, 0, 0));
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(itemText(m.hwnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, i));
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(m.control);
    if (items != m.items) {
        gtk_combo_box_text_remove_all(combo);
        for (auto& i : items) gtk_combo_box_text_append_text(combo, displayText(i).c_str());
        m.items = items;
    }
    int selection = static_cast<int>(SendMessageA(m.hwnd, CB_GETCURSEL, 0, 0));
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != selection)
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), selection);
    if (gtk_combo_box_get_has_entry(GTK_COMBO_BOX(combo)) && m.shownText != s.text) {
        gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), displayText(s.text).c_str());
        m.shownText = s.text;
    }
    applyCss(m, m.control, styleCss(s, true));
}

// ---- up-down ----

void createUpDown(Mirror& m, const Snapshot& s) {
    bool horizontal = (s.style & UDS_HORZ) != 0;
    m.control = gtk_box_new(horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(m.control), TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(m.control), "orva-updown");
    // Up (or right) moves toward the upper bound.
    const char* icons[2] = {horizontal ? "pan-start-symbolic" : "pan-up-symbolic",
                            horizontal ? "pan-end-symbolic" : "pan-down-symbolic"};
    int deltas[2] = {horizontal ? -1 : 1, horizontal ? 1 : -1};
    for (int i = 0; i < 2; ++i) {
        GtkWidget* b = gtk_button_new_from_icon_name(icons[i], GTK_ICON_SIZE_MENU);
        gtk_widget_set_can_focus(b, FALSE);
        g_object_set_data(G_OBJECT(b), "orva-delta", GINT_TO_POINTER(deltas[i]));
        g_object_set_data(G_OBJECT(b), "orva-arrow", const_cast<char*>(deltas[i] > 0 ? "up" : "down"));
        g_signal_connect(b, "clicked", G_CALLBACK(arrowClicked), m.hwnd);
        gtk_box_pack_start(GTK_BOX(m.control), b, TRUE, TRUE, 0);
    }
    gtk_widget_show_all(m.control);
    m.outer = m.control;
}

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
    double span = static_cast<double>(range.iHigh) - range.iLow;
    double fraction = span > 0 ? (position - range.iLow) / span : 0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m.control), std::clamp(fraction, 0.0, 1.0));
}

// ---- tab control ----

void createTab(Mirror& m, const Snapshot&) {
    m.control = gtk_notebook_new();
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
        char text[256] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(m.hwnd, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        labels.push_back(text);
    }
    if (labels != m.items) {
        while (gtk_notebook_get_n_pages(notebook) > 0) gtk_notebook_remove_page(notebook, -1);
        // The pages themselves are the sheet's page dialogs, laid over the
        // notebook: its own pages stay empty.
        for (auto& l : labels) {
            GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_widget_show(empty);
            GtkWidget* label = gtk_label_new_with_mnemonic(mnemonicText(l).c_str());
            gtk_notebook_append_page(notebook, empty, label);
        }
        m.items = labels;
    }
    int current = static_cast<int>(SendMessageA(m.hwnd, TCM_GETCURSEL, 0, 0));
    if (current >= 0 && current < count && gtk_notebook_get_current_page(notebook) != current)
        gtk_notebook_set_current_page(notebook, current);
    applyCss(m, m.control, styleCss(s, false));
}

}  // namespace win32::gtkview
