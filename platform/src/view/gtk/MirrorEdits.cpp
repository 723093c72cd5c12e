// EDIT: single-line (GtkEntry) and multi-line (GtkTextView) boxes. GTK
// never changes their text: keys reach the core as WM_KEYDOWN, WM_CHAR and
// WM_KEYUP through the procedure chain, and the sync shows the core's text
// and selection. A selection the person makes with the mouse goes to the
// core as EM_SETSEL.
#include "../../user/WindowManager.h"
#include "GtkView.h"
#include "MirrorKinds.h"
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

// The core's selection in bytes of its Shift_JIS text.
void coreSelection(HWND hwnd, DWORD& start, DWORD& end) {
    start = end = 0;
    SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
}

// A selection GTK shows (characters) sent to the core when it differs.
void selectionMoved(HWND hwnd, int from, int to) {
    if (GtkView::instance().inSync(hwnd)) return;
    std::string text = rawText(hwnd);
    auto a = static_cast<DWORD>(byteOffsetOf(text, std::min(from, to)));
    auto b = static_cast<DWORD>(byteOffsetOf(text, std::max(from, to)));
    DWORD start, end;
    coreSelection(hwnd, start, end);
    if (start == a && end == b) return;
    GtkView::instance().postAction(hwnd, [hwnd, a, b] { SendMessageA(hwnd, EM_SETSEL, a, b); });
}

void entrySelection(GObject* entry, GParamSpec*, gpointer hwnd) {
    int from = 0, to = 0;
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &from, &to))
        from = to = gtk_editable_get_position(GTK_EDITABLE(entry));
    selectionMoved(static_cast<HWND>(hwnd), from, to);
}

void bufferMark(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, gpointer hwnd) {
    if (mark != gtk_text_buffer_get_insert(buffer) && mark != gtk_text_buffer_get_selection_bound(buffer)) return;
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_mark(buffer, &a, gtk_text_buffer_get_insert(buffer));
    gtk_text_buffer_get_iter_at_mark(buffer, &b, gtk_text_buffer_get_selection_bound(buffer));
    selectionMoved(static_cast<HWND>(hwnd), gtk_text_iter_get_offset(&b), gtk_text_iter_get_offset(&a));
}

}  // namespace

void createEdit(Mirror& m, const Snapshot& s) {
    bool framed = (s.style & WS_BORDER) || (s.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    if (m.kind == Kind::Edit) {
        m.control = gtk_entry_new();
        GtkEntry* entry = GTK_ENTRY(m.control);
        gtk_entry_set_has_frame(entry, framed ? TRUE : FALSE);
        gtk_entry_set_width_chars(entry, 1);
        DWORD align = s.style & 3;
        gtk_entry_set_alignment(entry, align == ES_CENTER ? 0.5f : align == ES_RIGHT ? 1.0f : 0.0f);
        g_signal_connect(entry, "insert-text", G_CALLBACK(entryInsert), m.hwnd);
        g_signal_connect(entry, "delete-text", G_CALLBACK(entryDelete), m.hwnd);
        g_signal_connect(entry, "notify::cursor-position", G_CALLBACK(entrySelection), m.hwnd);
        g_signal_connect(entry, "notify::selection-bound", G_CALLBACK(entrySelection), m.hwnd);
        g_signal_connect(entry, "focus-in-event", G_CALLBACK(forwardFocus), m.hwnd);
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
    g_signal_connect(m.control, "focus-in-event", G_CALLBACK(forwardFocus), m.hwnd);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller),
                                   (s.style & WS_HSCROLL) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                   (s.style & WS_VSCROLL) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), framed ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(scroller), m.control);
    gtk_widget_show(m.control);
    m.outer = scroller;
}

void updateEdit(Mirror& m, const Snapshot& s) {
    DWORD start, end;
    coreSelection(m.hwnd, start, end);
    int a = charIndexOf(s.text, start), b = charIndexOf(s.text, end);
    if (m.kind == Kind::Edit) {
        GtkEntry* entry = GTK_ENTRY(m.control);
        if (m.shownText != s.text) {
            gtk_entry_set_text(entry, displayText(s.text).c_str());
            m.shownText = s.text;
        }
        auto passwordChar = static_cast<unsigned char>(SendMessageA(m.hwnd, EM_GETPASSWORDCHAR, 0, 0));
        gtk_entry_set_visibility(entry, passwordChar ? FALSE : TRUE);
        if (passwordChar) gtk_entry_set_invisible_char(entry, passwordChar < 0x80 ? passwordChar : '*');
        int from = 0, to = 0;
        if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &from, &to))
            from = to = gtk_editable_get_position(GTK_EDITABLE(entry));
        if (from != a || to != b) gtk_editable_select_region(GTK_EDITABLE(entry), a, b);
        applyCss(m, m.control, styleCss(s, true));
        return;
    }
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m.control));
    if (m.shownText != s.text) {
        gtk_text_buffer_set_text(buffer, displayText(s.text).c_str(), -1);
        m.shownText = s.text;
    }
    GtkTextIter ia, ib;
    gtk_text_buffer_get_iter_at_offset(buffer, &ia, a);
    gtk_text_buffer_get_iter_at_offset(buffer, &ib, b);
    GtkTextIter ca, cb;
    gtk_text_buffer_get_iter_at_mark(buffer, &ca, gtk_text_buffer_get_insert(buffer));
    gtk_text_buffer_get_iter_at_mark(buffer, &cb, gtk_text_buffer_get_selection_bound(buffer));
    if (!gtk_text_iter_equal(&ca, &ib) || !gtk_text_iter_equal(&cb, &ia)) gtk_text_buffer_select_range(buffer, &ib, &ia);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(m.control), (s.style & ES_READONLY) ? FALSE : TRUE);
    applyCss(m, m.control, styleCss(s, true));
}

}  // namespace win32::gtkview
