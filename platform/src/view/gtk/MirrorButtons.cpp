// BUTTON: push buttons, check boxes, radio buttons (grouped by WS_GROUP, as
// the core groups them) and group boxes. GTK never toggles a box itself: a
// press and release reach the core as WM_LBUTTONDOWN/UP, the core's button
// procedure checks and reports BN_CLICKED, and the sync shows the state.
#include "../../user/WindowManager.h"
#include "Fonts.h"
#include "GtkView.h"
#include "MirrorKinds.h"
#include "OrvaFixed.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

gboolean toggleButton(GtkWidget* widget, GdkEventButton* e, gpointer hwnd) {
    forwardButton(widget, e, hwnd);
    if (e->type == GDK_BUTTON_PRESS && e->button == 1 && gtk_widget_get_can_focus(widget))
        gtk_widget_grab_focus(widget);
    return TRUE;  // the core decides the check state
}

// The radio button the new one groups with: the nearest earlier radio
// button among its siblings, back to the one that starts the group.
GtkRadioButton* groupOf(const Snapshot& s) {
    auto siblings = childrenOf(s.parent);
    auto self = std::find(siblings.begin(), siblings.end(), s.hwnd);
    if (self == siblings.end() || (s.style & WS_GROUP)) return nullptr;
    for (auto it = self; it != siblings.begin();) {
        --it;
        Mirror* m = GtkView::instance().mirrorOf(*it);
        if (m && m->kind == Kind::Radio) return GTK_RADIO_BUTTON(m->control);
        if (styleOf(*it) & WS_GROUP) break;
    }
    return nullptr;
}

}  // namespace

void createButton(Mirror& m, const Snapshot& s) {
    switch (m.kind) {
    case Kind::Push:
        m.control = gtk_button_new_with_mnemonic("");
        // As high as the desktop's buttons (OrvaFixed grows it in place).
        g_object_set_data(G_OBJECT(m.control), "orva-grows", GINT_TO_POINTER(ORVA_GROWS_IN_PLACE));
        if ((s.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            gtk_style_context_add_class(gtk_widget_get_style_context(m.control), "orva-default");
        forwardInput(m.control, m.hwnd);
        break;
    case Kind::Check:
        m.control = gtk_check_button_new_with_mnemonic("");
        break;
    case Kind::Radio: {
        GtkRadioButton* group = groupOf(s);
        if (!group) {
            // The group's hidden member stands for "none checked", which
            // GTK's radio groups cannot show otherwise.
            m.extra = gtk_radio_button_new(nullptr);
            g_object_ref_sink(m.extra);
            group = GTK_RADIO_BUTTON(m.extra);
        }
        m.control = gtk_radio_button_new_with_mnemonic_from_widget(group, "");
        break;
    }
    case Kind::Group:
        m.control = gtk_frame_new("");
        gtk_widget_set_can_focus(m.control, FALSE);
        break;
    default: break;
    }
    if (m.kind == Kind::Check || m.kind == Kind::Radio) {
        gtk_widget_add_events(m.control, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        g_signal_connect(m.control, "button-press-event", G_CALLBACK(toggleButton), m.hwnd);
        g_signal_connect(m.control, "button-release-event", G_CALLBACK(toggleButton), m.hwnd);
        g_signal_connect(m.control, "focus-in-event", G_CALLBACK(forwardFocus), m.hwnd);
        gtk_widget_set_valign(m.control, GTK_ALIGN_CENTER);
    }
    gtk_widget_show(m.control);
    m.outer = m.control;
}

void updateButton(Mirror& m, const Snapshot& s) {
    if (m.shownText != s.text) {
        if (m.kind == Kind::Group) {
            gtk_frame_set_label(GTK_FRAME(m.control), s.text.empty() ? nullptr : plainText(s.text).c_str());
        } else {
            gtk_button_set_label(GTK_BUTTON(m.control), mnemonicText(s.text).c_str());
            gtk_button_set_use_underline(GTK_BUTTON(m.control), TRUE);
            if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(m.control)); label && GTK_IS_LABEL(label)) {
                gtk_label_set_line_wrap(GTK_LABEL(label), (s.style & BS_MULTILINE) ? TRUE : FALSE);
                if (m.kind != Kind::Push) gtk_label_set_xalign(GTK_LABEL(label), 0);
            }
        }
        m.shownText = s.text;
    }
    if (m.kind == Kind::Check || m.kind == Kind::Radio) {
        auto check = static_cast<UINT>(SendMessageA(m.hwnd, BM_GETCHECK, 0, 0));
        GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(m.control);
        gtk_toggle_button_set_inconsistent(toggle, check == BST_INDETERMINATE ? TRUE : FALSE);
        if (check == BST_CHECKED) {
            gtk_toggle_button_set_active(toggle, TRUE);
        } else if (gtk_toggle_button_get_active(toggle)) {
            if (m.kind == Kind::Radio) {
                // Activating the group's hidden member clears this one.
                GSList* group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(m.control));
                for (GSList* i = group; i; i = i->next)
                    if (!gtk_widget_get_parent(GTK_WIDGET(i->data)))
                        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(i->data), TRUE);
            } else {
                gtk_toggle_button_set_active(toggle, FALSE);
            }
        }
    }
    // Push buttons keep the theme's colours, as Win32 ones do.
    Snapshot look = s;
    if (m.kind == Kind::Push) look.painted = false;
    applyCss(m, m.control, styleCss(look, false));
}

}  // namespace win32::gtkview
