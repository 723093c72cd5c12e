// EDIT: single-line (GtkEntry) and multi-line (GtkTextView) boxes. GTK
// never changes their text: keys reach the core as WM_KEYDOWN, WM_CHAR and
// WM_KEYUP through the procedure chain (Shift with the arrows, Ctrl+A, C, X
// and V included), and the sync shows the core's text and selection, the
// caret at its own end. A selection the person makes with the mouse (a
// drag, a double click) goes to the core as EM_SETSEL; the box's context
// menu offers what a Win32 edit's does, as the messages its items send.
#include <map>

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

void blockEdit(gpointer instance, const char* signal, gpointer hwnd) {
    if (!GtkView::instance().inSync(static_cast<HWND>(hwnd))) g_signal_stop_emission_by_name(instance, signal);
}

void entryInsert(GtkEditable* e, gchar*, gint, gpointer, gpointer hwnd) { blockEdit(e, "insert-text", hwnd); }
void entryDelete(GtkEditable* e, gint, gint, gpointer hwnd) { blockEdit(e, "delete-text", hwnd); }
void bufferInsert(GtkTextBuffer* b, GtkTextIter*, gchar*, gint, gpointer hwnd) { blockEdit(b, "insert-text", hwnd); }
void bufferDelete(GtkTextBuffer* b, GtkTextIter*, GtkTextIter*, gpointer hwnd) {
    blockEdit(b, "delete-range", hwnd);
}

// Selections GTK made that the core has not taken yet, per box: the sync
// leaves GTK's alone meanwhile, or a drag would be undone halfway. (GTK
// thread only.)
std::map<HWND, int>& pendingSelections() {
    static auto* counts = new std::map<HWND, int>;
    return *counts;
}

bool selectionPending(HWND hwnd) { return pendingSelections().count(hwnd) != 0; }

// A selection GTK shows (characters, anchor and caret) sent to the core.
void selectionMoved(HWND hwnd, int anchor, int caret, bool combo = false) {
    if (GtkView::instance().inSync(hwnd)) return;
    std::string text = rawText(hwnd);
    auto a = static_cast<size_t>(byteOffsetOf(text, anchor));
    auto c = static_cast<size_t>(byteOffsetOf(text, caret));
    size_t coreAnchor = 0, coreCaret = 0;
    editSelection(hwnd, coreAnchor, coreCaret);
    if (coreAnchor == a && coreCaret == c) return;
    ++pendingSelections()[hwnd];
    GtkView::instance().postAction(nullptr, [hwnd, a, c, combo] {
        if (--pendingSelections()[hwnd] <= 0) pendingSelections().erase(hwnd);
        if (!IsWindow(hwnd)) return;
        if (combo) SendMessageA(hwnd, CB_SETEDITSEL, 0, MAKELPARAM(a, c));
        else SendMessageA(hwnd, EM_SETSEL, a, static_cast<LPARAM>(c));
        GtkView::instance().markDirty(hwnd);
    });
}

void entrySelection(GObject* entry, GParamSpec*, gpointer hwnd) {
    int caret = 0, anchor = 0;
    g_object_get(entry, "cursor-position", &caret, "selection-bound", &anchor, nullptr);
    selectionMoved(static_cast<HWND>(hwnd), anchor, caret, g_object_get_data(entry, "orva-combo") != nullptr);
}

void bufferMark(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, gpointer hwnd) {
    if (mark != gtk_text_buffer_get_insert(buffer) && mark != gtk_text_buffer_get_selection_bound(buffer)) return;
    GtkTextIter caret, anchor;
    gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
    gtk_text_buffer_get_iter_at_mark(buffer, &anchor, gtk_text_buffer_get_selection_bound(buffer));
    selectionMoved(static_cast<HWND>(hwnd), gtk_text_iter_get_offset(&anchor), gtk_text_iter_get_offset(&caret));
}

// A message to the box, sent from its own thread's loop.
void sendLater(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    GtkView::instance().postAction(hwnd, [hwnd, message, wParam, lParam] { SendMessageA(hwnd, message, wParam, lParam); });
}

// GTK's own clipboard keys and menu items: the messages of a Win32 edit.
void clipboardSignal(gpointer widget, gpointer hwnd, const char* signal, UINT message) {
    g_signal_stop_emission_by_name(widget, signal);
    sendLater(static_cast<HWND>(hwnd), message);
}
void cutSignal(GtkWidget* w, gpointer hwnd) { clipboardSignal(w, hwnd, "cut-clipboard", WM_CUT); }
void copySignal(GtkWidget* w, gpointer hwnd) { clipboardSignal(w, hwnd, "copy-clipboard", WM_COPY); }
void pasteSignal(GtkWidget* w, gpointer hwnd) { clipboardSignal(w, hwnd, "paste-clipboard", WM_PASTE); }

struct MenuEntry {
    const char* label;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

void menuItemChosen(GtkMenuItem* item, gpointer hwnd) {
    auto* entry = static_cast<const MenuEntry*>(g_object_get_data(G_OBJECT(item), "orva-entry"));
    if (entry) sendLater(static_cast<HWND>(hwnd), entry->message, entry->wParam, entry->lParam);
}

// The context menu of a Win32 edit in place of GTK's, each item enabled as
// the box's state allows.
void populateMenu(GtkWidget*, GtkWidget* popup, gpointer data) {
    if (!GTK_IS_MENU(popup)) return;
    HWND hwnd = static_cast<HWND>(data);
    GList* items = gtk_container_get_children(GTK_CONTAINER(popup));
    for (GList* i = items; i; i = i->next) gtk_widget_destroy(GTK_WIDGET(i->data));
    g_list_free(items);
    static const MenuEntry entries[] = {
        {"元に戻す(&U)", WM_UNDO, 0, 0},      {nullptr, 0, 0, 0},
        {"切り取り(&T)", WM_CUT, 0, 0},       {"コピー(&C)", WM_COPY, 0, 0},
        {"貼り付け(&P)", WM_PASTE, 0, 0},     {"削除(&D)", WM_CLEAR, 0, 0},
        {nullptr, 0, 0, 0},                    {"すべて選択(&A)", EM_SETSEL, 0, -1},
    };
    DWORD style = styleOf(hwnd);
    bool readOnly = (style & ES_READONLY) != 0, password = (style & ES_PASSWORD) != 0;
    DWORD start = 0, end = 0;
    SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    size_t length = rawText(hwnd).size();
    bool selected = start != end;
    for (const MenuEntry& e : entries) {
        if (!e.label) {
            gtk_menu_shell_append(GTK_MENU_SHELL(popup), gtk_separator_menu_item_new());
            continue;
        }
        bool enabled = true;
        switch (e.message) {
        case WM_UNDO: enabled = !readOnly && SendMessageA(hwnd, EM_CANUNDO, 0, 0); break;
        case WM_CUT: enabled = selected && !readOnly && !password; break;
        case WM_COPY: enabled = selected && !password; break;
        case WM_PASTE: enabled = !readOnly && IsClipboardFormatAvailable(CF_TEXT); break;
        case WM_CLEAR: enabled = selected && !readOnly; break;
        default: enabled = length > 0 && !(start == 0 && end == length); break;
        }
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(mnemonicText(e.label).c_str());
        gtk_widget_set_sensitive(item, enabled ? TRUE : FALSE);
        g_object_set_data(G_OBJECT(item), "orva-entry", const_cast<MenuEntry*>(&e));
        g_signal_connect(item, "activate", G_CALLBACK(menuItemChosen), hwnd);
        gtk_menu_shell_append(GTK_MENU_SHELL(popup), item);
    }
    gtk_widget_show_all(popup);
}

void connectCommon(GtkWidget* widget, HWND hwnd) {
    g_signal_connect(widget, "cut-clipboard", G_CALLBACK(cutSignal), hwnd);
    g_signal_connect(widget, "copy-clipboard", G_CALLBACK(copySignal), hwnd);
    g_signal_connect(widget, "paste-clipboard", G_CALLBACK(pasteSignal), hwnd);
    g_signal_connect(widget, "populate-popup", G_CALLBACK(populateMenu), hwnd);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(forwardFocus), hwnd);
}

// A spin button's value is GTK's own count of its arrows' clicks: each
// change goes to the core as clicks on the up-down control, which moves its
// position and writes the edit box's text; GTK never reads or writes the
// text itself ("input" and "output" answered here).
gint spinInput(GtkSpinButton* spin, gdouble* value, gpointer) {
    *value = gtk_adjustment_get_value(gtk_spin_button_get_adjustment(spin));
    return TRUE;
}

gboolean spinOutput(GtkSpinButton*, gpointer) { return TRUE; }

void spinValueChanged(GtkSpinButton* spin, gpointer hwnd) {
    auto* last = static_cast<double*>(g_object_get_data(G_OBJECT(spin), "orva-last-value"));
    double now = gtk_spin_button_get_value(spin);
    int delta = last ? static_cast<int>(now - *last) : 0;
    if (last) *last = now;
    HWND edit = static_cast<HWND>(hwnd);
    if (delta == 0 || GtkView::instance().inSync(edit)) return;
    GtkView::instance().postAction(edit, [edit, delta] {
        if (HWND arrows = spinArrowsOf(edit)) userClickUpDown(arrows, delta);
    });
}

}  // namespace

void trackEntrySelection(GtkWidget* entry, HWND hwnd, bool combo) {
    if (combo) g_object_set_data(G_OBJECT(entry), "orva-combo", hwnd);
    g_signal_connect(entry, "notify::cursor-position", G_CALLBACK(entrySelection), hwnd);
    g_signal_connect(entry, "notify::selection-bound", G_CALLBACK(entrySelection), hwnd);
}

void showEntryOverwrite(GtkEntry* entry, HWND hwnd) {
    // Insert's overwrite mode shows as the desktop's block caret.
    gboolean overwrite = editOverwrites(hwnd) ? TRUE : FALSE;
    if (gtk_entry_get_overwrite_mode(entry) != overwrite) gtk_entry_set_overwrite_mode(entry, overwrite);
}

void showEntrySelection(GtkEntry* entry, HWND hwnd, const std::string& text) {
    // While GTK's own selection is on its way to the core, GTK's stands.
    if (selectionPending(hwnd)) return;
    size_t anchorByte = 0, caretByte = 0;
    if (!editSelection(hwnd, anchorByte, caretByte)) return;
    int anchor = charIndexOf(text, anchorByte), caret = charIndexOf(text, caretByte);
    int shownCaret = 0, shownAnchor = 0;
    g_object_get(entry, "cursor-position", &shownCaret, "selection-bound", &shownAnchor, nullptr);
    if (shownAnchor != anchor || shownCaret != caret) gtk_editable_select_region(GTK_EDITABLE(entry), anchor, caret);
}

void createEdit(Mirror& m, const Snapshot& s) {
    bool framed = (s.style & WS_BORDER) || (s.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    if (m.kind == Kind::Edit || m.kind == Kind::Spin) {
        if (m.kind == Kind::Spin) {
            GtkAdjustment* count = gtk_adjustment_new(0, -1e9, 1e9, 1, 10, 0);
            m.control = gtk_spin_button_new(count, 1, 0);
            gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(m.control), FALSE);
            g_object_set_data_full(G_OBJECT(m.control), "orva-last-value", new double(0),
                                   [](gpointer p) { delete static_cast<double*>(p); });
            g_signal_connect(m.control, "input", G_CALLBACK(spinInput), nullptr);
            g_signal_connect(m.control, "output", G_CALLBACK(spinOutput), nullptr);
            g_signal_connect(m.control, "value-changed", G_CALLBACK(spinValueChanged), m.hwnd);
            // Wide enough for a port's five digits beside its buttons.
            g_object_set_data(G_OBJECT(m.control), "orva-widens", GINT_TO_POINTER(1));
        } else {
            m.control = gtk_entry_new();
        }
        // As high as the desktop's entries (OrvaFixed grows its line).
        g_object_set_data(G_OBJECT(m.control), "orva-grows", GINT_TO_POINTER(ORVA_GROWS_LINE));
        GtkEntry* entry = GTK_ENTRY(m.control);
        gtk_entry_set_has_frame(entry, framed ? TRUE : FALSE);
        gtk_entry_set_width_chars(entry, m.kind == Kind::Spin ? 5 : 1);
        DWORD align = s.style & 3;
        gtk_entry_set_alignment(entry, align == ES_CENTER ? 0.5f : align == ES_RIGHT ? 1.0f : 0.0f);
        g_signal_connect(entry, "insert-text", G_CALLBACK(entryInsert), m.hwnd);
        g_signal_connect(entry, "delete-text", G_CALLBACK(entryDelete), m.hwnd);
        trackEntrySelection(m.control, m.hwnd, false);
        connectCommon(m.control, m.hwnd);
        gtk_widget_show(m.control);
        m.outer = m.control;
        return;
    }
    m.control = gtk_text_view_new();
    GtkTextView* view = GTK_TEXT_VIEW(m.control);
    bool wraps = !(s.style & (WS_HSCROLL | ES_AUTOHSCROLL));
    gtk_text_view_set_wrap_mode(view, wraps ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
    gtk_text_view_set_left_margin(view, 2);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    g_signal_connect(buffer, "insert-text", G_CALLBACK(bufferInsert), m.hwnd);
    g_signal_connect(buffer, "delete-range", G_CALLBACK(bufferDelete), m.hwnd);
    g_signal_connect(buffer, "mark-set", G_CALLBACK(bufferMark), m.hwnd);
    connectCommon(m.control, m.hwnd);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller),
                                   (s.style & WS_HSCROLL) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                   (s.style & WS_VSCROLL) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), framed ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
    // Scroll bars stay in sight, as on a Win32 desktop.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_container_add(GTK_CONTAINER(scroller), m.control);
    gtk_widget_show(m.control);
    m.outer = scroller;
}

void updateEdit(Mirror& m, const Snapshot& s) {
    size_t anchorByte = 0, caretByte = 0;
    editSelection(m.hwnd, anchorByte, caretByte);
    int anchor = charIndexOf(s.text, anchorByte), caret = charIndexOf(s.text, caretByte);
    bool readOnly = (s.style & ES_READONLY) != 0;
    // While GTK's own selection is on its way to the core, GTK's stands.
    bool ownSelection = !selectionPending(m.hwnd);
    if (m.kind == Kind::Edit || m.kind == Kind::Spin) {
        GtkEntry* entry = GTK_ENTRY(m.control);
        if (m.shownText != s.text) {
            gtk_entry_set_text(entry, displayText(s.text).c_str());
            m.shownText = s.text;
        }
        gtk_editable_set_editable(GTK_EDITABLE(entry), readOnly ? FALSE : TRUE);
        showEntryOverwrite(entry, m.hwnd);
        auto passwordChar = static_cast<unsigned char>(SendMessageA(m.hwnd, EM_GETPASSWORDCHAR, 0, 0));
        gtk_entry_set_visibility(entry, passwordChar ? FALSE : TRUE);
        // The usual mask ('*') shows as the desktop's dot, as a themed
        // Win32 edit shows it; another character as it is.
        if (passwordChar && passwordChar != '*' && passwordChar < 0x80) gtk_entry_set_invisible_char(entry, passwordChar);
        else gtk_entry_unset_invisible_char(entry);
        if (ownSelection) showEntrySelection(entry, m.hwnd, s.text);
        applyCss(m, m.control, styleCss(s, true));
        return;
    }
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m.control));
    if (m.shownText != s.text) {
        gtk_text_buffer_set_text(buffer, displayText(s.text).c_str(), -1);
        m.shownText = s.text;
    }
    GtkTextIter ia, ic;
    gtk_text_buffer_get_iter_at_offset(buffer, &ia, anchor);
    gtk_text_buffer_get_iter_at_offset(buffer, &ic, caret);
    GtkTextIter shownCaret, shownAnchor;
    gtk_text_buffer_get_iter_at_mark(buffer, &shownCaret, gtk_text_buffer_get_insert(buffer));
    gtk_text_buffer_get_iter_at_mark(buffer, &shownAnchor, gtk_text_buffer_get_selection_bound(buffer));
    if (ownSelection && (!gtk_text_iter_equal(&shownCaret, &ic) || !gtk_text_iter_equal(&shownAnchor, &ia)))
        gtk_text_buffer_select_range(buffer, &ic, &ia);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(m.control), readOnly ? FALSE : TRUE);
    gtk_text_view_set_overwrite(GTK_TEXT_VIEW(m.control), editOverwrites(m.hwnd) ? TRUE : FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(m.control), readOnly ? FALSE : TRUE);
    applyCss(m, m.control, styleCss(s, true));
}

}  // namespace win32::gtkview
