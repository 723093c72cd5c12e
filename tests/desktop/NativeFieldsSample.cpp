// The desktop's own text fields, as GTK makes them for every other program
// of a person's desktop: a line (GtkEntry), a password (the same, its text
// hidden) and lines (GtkTextView), in one window. The editing-keys test
// types the same keys here and into our boxes and compares the texts: this
// window is what "as in a native GTK entry" means. It says on standard
// output, one line each:
//   place <kind> <x> <y> <w> <h>   where each field is on the screen, once shown
//   text <kind> <text>             the field's text when F5 is pressed in it
// kind: line, password or lines; line breaks are written as \n.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

struct Field {
    const char* kind;
    GtkWidget* widget;
};

Field fields[3];

std::string textOf(GtkWidget* widget) {
    std::string text;
    if (GTK_IS_ENTRY(widget)) {
        text = gtk_entry_get_text(GTK_ENTRY(widget));
    } else {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gchar* all = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
        text = all;
        g_free(all);
    }
    std::string shown;
    for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    return shown;
}

// F5 says the text: it reaches the field after every key typed before it.
gboolean keyPressed(GtkWidget* widget, GdkEventKey* event, gpointer kind) {
    if (event->keyval != GDK_KEY_F5) return FALSE;
    std::printf("text %s %s\n", static_cast<const char*>(kind), textOf(widget).c_str());
    std::fflush(stdout);
    return TRUE;
}

// Without a window manager nothing gives a clicked window the keyboard.
gboolean pressed(GtkWidget* widget, GdkEventButton*, gpointer) {
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    XSetInputFocus(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
    return FALSE;
}

gboolean placed(gpointer) {
    for (const Field& field : fields) {
        GdkWindow* window = gtk_widget_get_window(field.widget);
        if (!window || !gtk_widget_get_mapped(field.widget)) return G_SOURCE_CONTINUE;
    }
    for (const Field& field : fields) {
        GtkAllocation area;
        gtk_widget_get_allocation(field.widget, &area);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(field.widget)), &x, &y);
        int wx = 0, wy = 0;
        gtk_widget_translate_coordinates(field.widget, gtk_widget_get_toplevel(field.widget), 0, 0, &wx, &wy);
        std::printf("place %s %d %d %d %d\n", field.kind, x + wx, y + wy, area.width, area.height);
    }
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "native fields");
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkWidget* line = gtk_entry_new();
    GtkWidget* password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    GtkWidget* lines = gtk_text_view_new();
    gtk_widget_set_size_request(lines, 300, 60);
    fields[0] = {"line", line};
    fields[1] = {"password", password};
    fields[2] = {"lines", lines};
    for (const Field& field : fields) {
        gtk_box_pack_start(GTK_BOX(box), field.widget, FALSE, FALSE, 0);
        gtk_widget_add_events(field.widget, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(field.widget, "key-press-event", G_CALLBACK(keyPressed), const_cast<char*>(field.kind));
        g_signal_connect(field.widget, "button-press-event", G_CALLBACK(pressed), nullptr);
    }
    gtk_widget_show_all(window);
    g_timeout_add(50, placed, nullptr);
    gtk_main();
    return 0;
}
