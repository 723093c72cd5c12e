// The desktop's clipboard (CLIPBOARD selection) behind the process's own:
// what the program copies, other programs can paste, and the reverse.
// Windows keep text with CR LF, the desktop with LF.
#include "GtkView.h"
#include "Text.h"

namespace win32::gtkview {

namespace {

std::string desktopForm(const std::string& sjis) { return displayText(sjis); }

std::string windowsForm(const std::string& utf8) {
    std::string crlf;
    for (char c : toSjis(utf8)) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

GtkClipboard* desktopClipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

void GtkView::clipboardPut(const std::string& sjis) {
    if (!started || failed) return;
    auto* text = new std::string(desktopForm(sjis));
    if (runsEventsHere()) {
        gtk_clipboard_set_text(desktopClipboard(), text->c_str(), -1);
        delete text;
        return;
    }
    // GTK is the GTK thread's: it puts the text there.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH_IDLE);
    g_source_set_callback(
        source,
        +[](gpointer data) -> gboolean {
            gtk_clipboard_set_text(desktopClipboard(), static_cast<std::string*>(data)->c_str(), -1);
            return G_SOURCE_REMOVE;
        },
        text, +[](gpointer data) { delete static_cast<std::string*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

win32::user::View::DesktopClipboard GtkView::clipboardRead(std::string& sjis) {
    DesktopClipboard answer;
    if (!runsEventsHere()) return answer;
    answer.shared = true;
    // Our own text is answered at once; another program's comes through X.
    gchar* text = gtk_clipboard_wait_for_text(desktopClipboard());
    if (text) {
        sjis = windowsForm(text);
        answer.text = true;
        g_free(text);
    }
    return answer;
}

}  // namespace win32::gtkview
