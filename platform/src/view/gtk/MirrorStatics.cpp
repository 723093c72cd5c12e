// STATIC: text, icon or bitmap, and the etched and filled rectangles. With
// SS_NOTIFY a static reports the mouse (its clicks become STN_CLICKED in
// the core; the toolkit's link follows the pointer with WM_MOUSEMOVE and
// WM_MOUSELEAVE).
#include "../../user/WindowManager.h"
#include "GtkView.h"
#include "Images.h"
#include "MirrorKinds.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

// Builds and refreshes the widget of a STATIC in one of three shapes, chosen by m.kind: a drawing
// area for Etched, an image for Picture, a label otherwise. createStatic must run first, since
// updateStatic takes the same branch and casts m.control to the widget made there. Pictures and
// text are set again only when they differ from what the mirror last showed. Mouse input is wired
// to the event box around the image or label, and only under SS_NOTIFY.
constexpr DWORD ssNoPrefix = 0x80;
constexpr DWORD ssEtchedVert = 0x11;
constexpr DWORD ssEtchedFrame = 0x12;

gboolean drawEtched(GtkWidget* widget, cairo_t* cr, gpointer data) {
    // The pointer is the style's type number itself, packed by createStatic, so there is nothing
    // to dereference or free.
    DWORD type = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(data));
    int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    // Fills a rectangle rather than stroking a path, so whole-number coordinates cover exact
    // pixels.
    auto line = [&](double r, double g, double b, double x, double y, double cx, double cy) {
        cairo_set_source_rgb(cr, r, g, b);
        cairo_rectangle(cr, x, y, cx, cy);
        cairo_fill(cr);
    };
    switch (type) {
    case SS_BLACKRECT: line(0, 0, 0, 0, 0, w, h); break;
    case 0x05: line(0.5, 0.5, 0.5, 0, 0, w, h); break;  // gray
    case 0x06: line(1, 1, 1, 0, 0, w, h); break;        // white
    case SS_ETCHEDHORZ:
        line(0.63, 0.63, 0.63, 0, 0, w, 1);
        line(1, 1, 1, 0, 1, w, 1);
        break;
    case ssEtchedVert:
        line(0.63, 0.63, 0.63, 0, 0, 1, h);
        line(1, 1, 1, 1, 0, 1, h);
        break;
    default: {
        // Frames: an outline, etched as a shadow line and a light line.
        bool etched = type == ssEtchedFrame;
        // Type 0x07 gives black and 0x09 white; other types that reach here, the etched frame
        // among them, get the grey shadow.
        double shade = type == 0x07 ? 0 : type == 0x09 ? 1 : 0.63;
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, shade, shade, shade);
        // A stroke is centred on its path, so the half-pixel offset makes it cover whole pixels.
        // With w = 100 a plain frame runs from 0.5 to 99.5 and fills columns 0 and 99; an etched
        // one stops at 98.5, leaving column 99 to the light line. The max keeps tiny widgets from
        // getting a negative size.
        cairo_rectangle(cr, 0.5, 0.5, std::max(w - (etched ? 2 : 1), 0), std::max(h - (etched ? 2 : 1), 0));
        cairo_stroke(cr);
        // The light rectangle is w - 2 by h - 2, which must stay positive.
        if (etched && w > 2 && h > 2) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, 1.5, 1.5, w - 2, h - 2);
            cairo_stroke(cr);
        }
    }
    }
    return TRUE;
}

gboolean pointerMoved(GtkWidget*, GdkEventMotion* e, gpointer hwnd) {
    GtkView::instance().postMouse(static_cast<HWND>(hwnd), WM_MOUSEMOVE, 0, static_cast<int>(e->x),
                                  static_cast<int>(e->y));
    return FALSE;
}

gboolean pointerLeft(GtkWidget*, GdkEventCrossing* e, gpointer hwnd) {
    // The pointer only went into a child window of this widget, so it has not left the static.
    if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    MSG m{};
    m.hwnd = static_cast<HWND>(hwnd);
    m.message = WM_MOUSELEAVE;
    postInput(0, m);
    return FALSE;
}

}  // namespace

void createStatic(Mirror& m, const Snapshot& s) {
    DWORD type = s.style & SS_TYPEMASK;
    if (m.kind == Kind::Etched) {
        m.control = gtk_drawing_area_new();
        g_signal_connect(m.control, "draw", G_CALLBACK(drawEtched), reinterpret_cast<gpointer>(std::uintptr_t{type}));
        gtk_widget_show(m.control);
        // With no event box around it, the drawing area is its own outer widget, and SS_NOTIFY
        // connects nothing here.
        m.outer = m.control;
        return;
    }
    if (m.kind == Kind::Picture) {
        m.control = gtk_image_new();
        bool centred = (s.style & SS_CENTERIMAGE) != 0;
        gtk_widget_set_halign(m.control, centred ? GTK_ALIGN_CENTER : GTK_ALIGN_START);
        gtk_widget_set_valign(m.control, centred ? GTK_ALIGN_CENTER : GTK_ALIGN_START);
    } else {
        m.control = gtk_label_new("");
        GtkLabel* label = GTK_LABEL(m.control);
        gtk_label_set_line_wrap(label, TRUE);
        // Breaks between words, and inside a word only when it is too long for a line.
        gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
        gtk_label_set_xalign(label, type == SS_CENTER ? 0.5f : type == SS_RIGHT ? 1.0f : 0.0f);
        gtk_label_set_yalign(label, (s.style & SS_CENTERIMAGE) ? 0.5f : 0.0f);
        // The x alignment places the text block as a whole; justification lines up its wrapped
        // lines with each other. Both are needed for centred or right-aligned text of several
        // lines.
        gtk_label_set_justify(label, type == SS_CENTER ? GTK_JUSTIFY_CENTER
                                     : type == SS_RIGHT ? GTK_JUSTIFY_RIGHT
                                                        : GTK_JUSTIFY_LEFT);
        gtk_widget_set_halign(m.control, GTK_ALIGN_FILL);
        gtk_widget_set_valign(m.control, GTK_ALIGN_FILL);
    }
    gtk_widget_show(m.control);
    // An event box takes the mouse for the static.
    GtkWidget* box = gtk_event_box_new();
    // The box's window then only takes input and paints nothing, so the parent's background shows
    // through.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_container_add(GTK_CONTAINER(box), m.control);
    if (s.style & SS_NOTIFY) {
        forwardInput(box, m.hwnd);
        // forwardInput asks for button events only; motion and leave need their own mask bits.
        gtk_widget_add_events(box, GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
        g_signal_connect(box, "motion-notify-event", G_CALLBACK(pointerMoved), m.hwnd);
        g_signal_connect(box, "leave-notify-event", G_CALLBACK(pointerLeft), m.hwnd);
    }
    m.outer = box;
}

void updateStatic(Mirror& m, const Snapshot& s) {
    if (m.kind == Kind::Etched) {
        // The draw handler reads the size afresh each time, so a repaint is enough to follow a
        // resize.
        gtk_widget_queue_draw(m.control);
        return;
    }
    if (m.kind == Kind::Picture) {
        auto image = reinterpret_cast<HANDLE>(SendMessageA(m.hwnd, STM_GETIMAGE, (s.style & SS_TYPEMASK) == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP, 0));
        // Handles are compared, not pixels: the same handle counts as the same picture. A null one
        // clears the image.
        if (image != m.image) {
            m.image = image;
            GdkPixbuf* pixbuf = image ? pixbufOf(image) : nullptr;
            gtk_image_set_from_pixbuf(GTK_IMAGE(m.control), pixbuf);
            // GtkImage holds its own reference, so the one from pixbufOf is given up here.
            if (pixbuf) g_object_unref(pixbuf);
        }
        return;
    }
    if (m.shownText != s.text) {
        GtkLabel* label = GTK_LABEL(m.control);
        if (s.style & ssNoPrefix) gtk_label_set_text(label, displayText(s.text).c_str());
        else gtk_label_set_text_with_mnemonic(label, mnemonicText(s.text).c_str());
        m.shownText = s.text;
    }
    // Stands outside the text check, so a change of style alone still reaches the label.
    applyCss(m, m.control, styleCss(s, false));
}

}  // namespace win32::gtkview
