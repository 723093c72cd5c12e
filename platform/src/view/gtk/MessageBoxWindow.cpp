// MessageBoxA as a desktop shows it: the icon at the left, the text beside
// it wrapped to a readable width, buttons of the desktop's size side by side
// at the bottom right in GNOME's order (the answer that goes on rightmost:
// キャンセル before OK, いいえ before はい), the box as large as its content
// and centred on its owner, the caption as its title. Keys as in a Win32 message box: Enter
// presses the focused button (the default one at first), Escape answers
// Cancel (or No, or the only button), and a button's letter ("はい(&Y)":
// Y, with or without Alt) presses it.
#include <pango/pango.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Modal.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

// Text wider than this is wrapped (pixels).
constexpr int wrapWidth = 480;
constexpr int iconSize = 32;
// Beside the caption in a title bar: the window's icon and close box.
constexpr int captionRoom = 64;

struct BoxButton {
    int id;
    const char* label;
};

std::vector<BoxButton> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "中止(&A)"}, {IDRETRY, "再試行(&R)"}, {IDIGNORE, "無視(&I)"}};
    case MB_YESNOCANCEL: return {{IDYES, "はい(&Y)"}, {IDNO, "いいえ(&N)"}, {IDCANCEL, "キャンセル"}};
    case MB_YESNO: return {{IDYES, "はい(&Y)"}, {IDNO, "いいえ(&N)"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "再試行(&R)"}, {IDCANCEL, "キャンセル"}};
    default: return {{IDOK, "OK"}};
    }
}

// The icon a Win32 message box shows for its type, from the icon theme.
const char* iconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "dialog-error";
    case MB_ICONQUESTION: return "dialog-question";
    case MB_ICONEXCLAMATION: return "dialog-warning";
    case MB_ICONASTERISK: return "dialog-information";
    default: return nullptr;
    }
}

bool hasButton(const std::vector<BoxButton>& buttons, int id) {
    return std::any_of(buttons.begin(), buttons.end(), [id](const BoxButton& b) { return b.id == id; });
}

// What Escape answers, and what the box answers when the session ends: a
// person who wants nothing done (Cancel, else No); a box with one button
// answers that one. 0: Escape does nothing.
int escapeAnswer(const std::vector<BoxButton>& buttons) {
    for (int wanted : {IDCANCEL, IDNO})
        if (hasButton(buttons, wanted)) return wanted;
    return buttons.size() == 1 ? buttons.front().id : 0;
}

// The mnemonic letter of a Win32 label ("はい(&Y)": 'y'), 0 for none.
char mnemonicOf(const char* label) {
    for (const char* p = label; *p; ++p)
        if (p[0] == '&' && p[1] && p[1] != '&') return static_cast<char>(g_ascii_tolower(p[1]));
    return 0;
}

// The text broken into lines no wider than wrapWidth, as the label will
// draw it: a label that wraps by itself asks for the width of its whole
// text, and the box would be as wide.
std::string wrapped(GtkWidget* label, const std::string& utf8) {
    PangoLayout* layout = gtk_widget_create_pango_layout(label, utf8.c_str());
    pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    std::string out;
    for (int i = 0; i < pango_layout_get_line_count(layout); ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
        std::string part = utf8.substr(static_cast<size_t>(line->start_index), static_cast<size_t>(line->length));
        while (!part.empty() && (part.back() == '\n' || part.back() == '\r')) part.pop_back();
        if (i) out += '\n';
        out += part;
    }
    g_object_unref(layout);
    return out;
}

struct Box {
    ModalRun run;
    std::vector<BoxButton> buttons;
    std::vector<GtkWidget*> widgets;  // one per button, in order
    int defaultId = IDOK;
    int closeAnswer = 0;

    void press(int id) {
        if (run.done || !id) return;
        run.answer = id;
        GtkView::instance().endModal(run.done);
    }
};

void buttonClicked(GtkButton* button, gpointer data) {
    static_cast<Box*>(data)->press(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "orva-id")));
}

gboolean boxKey(GtkWidget* window, GdkEventKey* e, gpointer data) {
    auto* box = static_cast<Box*>(data);
    switch (e->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        int id = focus ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(focus), "orva-id")) : 0;
        box->press(id ? id : box->defaultId);
        return TRUE;
    }
    case GDK_KEY_Escape:
        box->press(escapeAnswer(box->buttons));
        return TRUE;
    default: break;
    }
    if (e->state & GDK_CONTROL_MASK) return FALSE;
    guint32 c = gdk_keyval_to_unicode(gdk_keyval_to_lower(e->keyval));
    if (c > 0 && c < 0x80) {
        for (const BoxButton& b : box->buttons) {
            if (mnemonicOf(b.label) == static_cast<char>(c)) {
                box->press(b.id);
                return TRUE;
            }
        }
    }
    return FALSE;  // Tab and the arrows move between the buttons
}

gboolean boxDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* box = static_cast<Box*>(data);
    box->press(box->closeAnswer);
    return TRUE;
}

}  // namespace

int GtkView::messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (!started && !ensureStarted()) return headlessView().messageBox(owner, text, caption, type);
    if (failed) return headlessView().messageBox(owner, text, caption, type);
    if (!runsEventsHere())
        return askGtkThread<int>(*this, [=, this] { return messageBox(owner, text, caption, type); });

    Box box;
    box.buttons = buttonsOf(type);
    UINT which = (type & MB_DEFMASK) >> 8;
    box.defaultId = box.buttons[which < box.buttons.size() ? which : 0].id;
    // The close box answers Cancel, or OK when that is the only button; a
    // box without either cannot be closed that way, as in Win32.
    box.closeAnswer = hasButton(box.buttons, IDCANCEL) ? IDCANCEL : box.buttons.size() == 1 ? box.buttons[0].id : 0;

    GtkWindow* parent = owner ? gtkWindowOf(owner) : nullptr;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, "orva-message-box");
    frameWhereNoWindowManager(GTK_WINDOW(window));
    gtk_window_set_title(GTK_WINDOW(window), displayText(caption).c_str());
    nameWhenRealized(GTK_WINDOW(window));
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), parent ? TRUE : FALSE);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_deletable(GTK_WINDOW(window), box.closeAnswer ? TRUE : FALSE);
    paintDialogFace(window);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(column), 12);
    gtk_container_add(GTK_CONTAINER(window), column);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_pack_start(GTK_BOX(column), content, TRUE, TRUE, 0);
    if (const char* icon = iconOf(type)) {
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_image_set_pixel_size(GTK_IMAGE(image), iconSize);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_widget_set_name(image, "orva-message-icon");
        gtk_box_pack_start(GTK_BOX(content), image, FALSE, FALSE, 0);
    }
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(label), wrapped(label, displayText(text)).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_yalign(GTK_LABEL(label), 0.5f);
    gtk_label_set_selectable(GTK_LABEL(label), FALSE);
    // At least as high as the icon, the text centred beside it.
    gtk_widget_set_size_request(label, -1, iconOf(type) ? iconSize : -1);
    gtk_widget_set_margin_end(label, 8);
    gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 0);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(row, GTK_ALIGN_END);
    gtk_widget_set_margin_top(row, 14);
    gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
    // GTK's order: the Win32 box's first button (the one that goes on)
    // rightmost, the focus moving through them from left to right.
    std::vector<size_t> shown;
    for (size_t i = box.buttons.size(); i-- > 0;) shown.push_back(i);
    box.widgets.assign(box.buttons.size(), nullptr);
    for (size_t index : shown) {
        const BoxButton& b = box.buttons[index];
        GtkWidget* button = dialogButton(b.label);
        g_object_set_data(G_OBJECT(button), "orva-id", GINT_TO_POINTER(b.id));
        g_signal_connect(button, "clicked", G_CALLBACK(buttonClicked), &box);
        if (b.id == box.defaultId) {
            gtk_style_context_add_class(gtk_widget_get_style_context(button), "orva-default");
            gtk_widget_set_can_default(button, TRUE);
            gtk_window_set_default(GTK_WINDOW(window), button);
        }
        gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
        box.widgets[index] = button;
    }
    g_signal_connect(window, "key-press-event", G_CALLBACK(boxKey), &box);
    g_signal_connect(window, "delete-event", G_CALLBACK(boxDelete), &box);

    // As wide as its caption needs, as a Win32 message box is.
    PangoLayout* title = gtk_widget_create_pango_layout(window, displayText(caption).c_str());
    int titleWidth = 0;
    pango_layout_get_pixel_size(title, &titleWidth, nullptr);
    g_object_unref(title);
    gtk_widget_set_size_request(column, std::min(titleWidth + captionRoom, wrapWidth + 2 * iconSize), -1);
    gtk_widget_show_all(column);
    for (size_t i = 0; i < box.buttons.size(); ++i)
        if (box.buttons[i].id == box.defaultId) gtk_widget_grab_focus(box.widgets[i]);
    placeCentred(GTK_WINDOW(window), parent);
    gtk_widget_show(window);
    if (!runModal(box.run.done, true)) {
        // The session ended: the box goes with the program and answers as a
        // person who wants nothing done would (Cancel, else No).
        int answer = escapeAnswer(box.buttons);
        box.run.answer = answer ? answer : box.buttons.front().id;
    }
    g_signal_handlers_disconnect_by_data(window, &box);
    for (GtkWidget* b : box.widgets) g_signal_handlers_disconnect_by_data(b, &box);
    gtk_widget_destroy(window);
    return box.run.answer ? box.run.answer : box.defaultId;
}

}  // namespace win32::gtkview
