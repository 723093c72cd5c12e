// What every mirror shares: its kind, placement, visibility, enabling,
// focus, font and colours; and the windows that hold others (top-level
// windows, dialogs and pages, windows of the program's own classes).
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstring>

#include "../../gdi/GdiObjects.h"
#include "../../user/Controls.h"
#include "../../user/WindowManager.h"
#include "Fonts.h"
#include "GtkView.h"
#include "Images.h"
#include "MirrorKinds.h"
#include "OrvaFixed.h"
#include "Text.h"

namespace win32::gtkview {

using namespace win32::user;

namespace {

bool isClass(const Snapshot& s, const char* name) { return equalsNoCase(s.className, name); }

}  // namespace

void nameForOlderTools(GtkWidget* widget) {
    GdkWindow* surface = gtk_widget_get_window(widget);
    const char* title = gtk_window_get_title(GTK_WINDOW(widget));
    if (!surface || !GDK_IS_X11_WINDOW(surface) || !title) return;
    GdkDisplay* display = gdk_window_get_display(surface);
    gdk_x11_display_error_trap_push(display);
    XChangeProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(surface), XA_WM_NAME,
                    gdk_x11_get_xatom_by_name_for_display(display, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(strlen(title)));
    gdk_x11_display_error_trap_pop_ignored(display);
}

namespace {
void windowRealized(GtkWidget* widget, gpointer) { nameForOlderTools(widget); }
}  // namespace

void nameWhenRealized(GtkWindow* window) {
    g_signal_connect_after(window, "realize", G_CALLBACK(windowRealized), nullptr);
}

Kind kindOf(const Snapshot& s) {
    if (isClass(s, "BUTTON")) {
        switch (s.style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return Kind::Check;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return Kind::Radio;
        case BS_GROUPBOX: return Kind::Group;
        default: return Kind::Push;
        }
    }
    if (isClass(s, "STATIC")) {
        switch (s.style & SS_TYPEMASK) {
        case SS_ICON:
        case SS_BITMAP: return Kind::Picture;
        case SS_BLACKRECT:
        case SS_ETCHEDHORZ:
        case 0x11:  // SS_ETCHEDVERT
        case 0x12:  // SS_ETCHEDFRAME
        case 0x05:  // SS_GRAYRECT
        case 0x06:  // SS_WHITERECT
        case 0x07:  // SS_BLACKFRAME
        case 0x08:  // SS_GRAYFRAME
        case 0x09:  // SS_WHITEFRAME
            return Kind::Etched;
        default: return Kind::Label;
        }
    }
    if (isClass(s, "EDIT")) return (s.style & ES_MULTILINE) ? Kind::MultiEdit : s.spinArrows ? Kind::Spin : Kind::Edit;
    if (isClass(s, "COMBOBOX") || isClass(s, WC_COMBOBOXEXA)) return Kind::Combo;
    if (isClass(s, WC_LISTVIEWA)) return Kind::List;
    if (isClass(s, UPDOWN_CLASSA)) return Kind::UpDown;
    if (isClass(s, PROGRESS_CLASSA)) return Kind::Progress;
    if (isClass(s, WC_TABCONTROLA)) return Kind::Tab;
    if (!(s.style & WS_CHILD)) return Kind::Window;
    return isClass(s, "#32770") ? Kind::ChildDialog : Kind::Generic;
}

GdkRGBA rgbaOf(COLORREF c) {
    return GdkRGBA{GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, 1.0};
}

std::string cssColour(COLORREF c) {
    return "rgb(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c)) + ")";
}

bool brushColour(HBRUSH brush, COLORREF& colour) {
    if (!brush || brush == GetStockObject(NULL_BRUSH)) return false;
    auto o = win32::gdi::get(brush);
    if (o && o->kind == win32::gdi::Kind::Brush) {
        colour = o->colour;
        return true;
    }
    auto index = reinterpret_cast<std::uintptr_t>(brush);
    if (index >= 1 && index <= 31) {  // a system colour index + 1
        colour = GetSysColor(static_cast<int>(index - 1));
        return true;
    }
    return false;
}

namespace {

// A provider added to a widget styles that widget only: the label inside a
// button or a frame, a combo box's cell view, would keep the view's default
// font. Each of them gets the window's provider too (once).
void shareProvider(GtkWidget* widget, gpointer provider) {
    static const char* const key = "orva-window-css";
    if (g_object_get_data(G_OBJECT(widget), key) != provider) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_set_data(G_OBJECT(widget), key, provider);
    }
    if (GTK_IS_CONTAINER(widget) && !GTK_IS_TREE_VIEW(widget))
        gtk_container_forall(GTK_CONTAINER(widget), shareProvider, provider);
}

}  // namespace

void applyCss(Mirror& m, GtkWidget* widget, const std::string& declarations) {
    // A selection keeps the desktop's highlight: the window's colours are
    // for its text and face only.
    // The window's font and colours are for its text and face: a check
    // box's square and a radio button's circle keep the theme's own look,
    // checked or not, enabled or locked. A disabled control's text is grey
    // whatever colour its parent chose, as Win32 draws it: the theme's
    // insensitive colour, in a rule of its own, so that the text stays the
    // same when the state changes.
    // The selection's rule is written as specific as the window's, so that
    // it still wins over it.
    std::string text = "*:not(check):not(radio) { " + declarations +
                       "} *:disabled:not(check):not(radio) { color: @insensitive_fg_color; } "
                       "*:not(check):not(radio) > selection { background-color: " +
                       cssColour(GetSysColor(COLOR_HIGHLIGHT)) + "; color: " + cssColour(GetSysColor(COLOR_HIGHLIGHTTEXT)) +
                       "; }";
    if (!m.css) m.css = gtk_css_provider_new();
    shareProvider(widget, m.css);
    if (GTK_IS_FRAME(widget))
        if (GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(widget))) shareProvider(label, m.css);
    if (m.cssText == text) return;
    gtk_css_provider_load_from_data(m.css, text.c_str(), -1, nullptr);
    m.cssText = text;
}

std::string styleCss(const Snapshot& s, bool field) {
    LOGFONTA font = defaultFont();
    if (s.font) GetObjectA(s.font, sizeof font, &font);
    // Every control in the desktop's proportional face, at the program's
    // size and weight: one face on a page, as on the desktop's own dialogs
    // (a fixed face the program names for its captions would stand beside
    // the entries' and buttons' proportional one).
    std::string css = fontCss(font) + proportionalFace();
    if (s.painted) {
        css += "color: " + cssColour(s.paintText) + "; ";
        COLORREF back;
        if (brushColour(s.paintBrush, back)) {
            css += "background-color: " + cssColour(back) + "; background-image: none; ";
        } else if (field) {
            // A text field drawn on the hollow brush: its text background colour.
            css += "background-color: " + cssColour(s.paintBack) + "; background-image: none; ";
        }
    }
    return css;
}

// ---- containers ----

namespace {

// Paints what the window's own WM_PAINT drew (the wizards' banner).
void paintDrawing(GtkWidget*, cairo_t* cr, gpointer data) {
    HWND hwnd = static_cast<HWND>(data);
    for (auto& op : win32::gdi::windowDrawing(hwnd)) {
        double x = op.dest.left, y = op.dest.top;
        double w = op.dest.right - op.dest.left, h = op.dest.bottom - op.dest.top;
        switch (op.kind) {
        case win32::gdi::DrawOp::Kind::Fill: {
            GdkRGBA c = rgbaOf(op.colour);
            gdk_cairo_set_source_rgba(cr, &c);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
            break;
        }
        case win32::gdi::DrawOp::Kind::Bitmap: {
            auto image = std::make_shared<win32::gdi::Object>();
            image->kind = win32::gdi::Kind::Bitmap;
            image->source = op.source;
            HANDLE temp = win32::gdi::add(image);
            GdkPixbuf* pixbuf = pixbufOf(temp);
            win32::gdi::remove(temp, win32::gdi::Kind::Bitmap);
            if (!pixbuf || w <= 0 || h <= 0) {
                if (pixbuf) g_object_unref(pixbuf);
                break;
            }
            double sw = op.sourceRect.right - op.sourceRect.left, sh = op.sourceRect.bottom - op.sourceRect.top;
            if (sw <= 0 || sh <= 0) {
                sw = gdk_pixbuf_get_width(pixbuf);
                sh = gdk_pixbuf_get_height(pixbuf);
            }
            cairo_save(cr);
            cairo_rectangle(cr, x, y, w, h);
            cairo_clip(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, w / sw, h / sh);
            gdk_cairo_set_source_pixbuf(cr, pixbuf, -op.sourceRect.left, -op.sourceRect.top);
            cairo_paint(cr);
            cairo_restore(cr);
            g_object_unref(pixbuf);
            break;
        }
        case win32::gdi::DrawOp::Kind::Text: {
            PangoLayout* layout = pango_cairo_create_layout(cr);
            LOGFONTA font = op.font.lfHeight ? op.font : defaultFont();
            std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
            std::string family = familyForFace(face);
            PangoFontDescription* d = pango_font_description_from_string(family.c_str());
            pango_font_description_set_absolute_size(d, pixelSize(family, font.lfHeight) * PANGO_SCALE);
            if (font.lfWeight >= 600) pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
            pango_layout_set_font_description(layout, d);
            pango_layout_set_text(layout, toUtf8(op.text).c_str(), -1);
            int tw, th;
            pango_layout_get_pixel_size(layout, &tw, &th);
            if (op.opaque) {
                GdkRGBA b = rgbaOf(op.background);
                gdk_cairo_set_source_rgba(cr, &b);
                cairo_rectangle(cr, x, y, tw, th);
                cairo_fill(cr);
            }
            GdkRGBA c = rgbaOf(op.colour);
            gdk_cairo_set_source_rgba(cr, &c);
            cairo_move_to(cr, x, y);
            pango_cairo_show_layout(cr, layout);
            pango_font_description_free(d);
            g_object_unref(layout);
            break;
        }
        }
    }
}

gboolean windowKey(GtkWidget*, GdkEventKey* event, gpointer hwnd) {
    return GtkView::instance().keyEvent(static_cast<HWND>(hwnd), event);
}

gboolean windowDelete(GtkWidget*, GdkEvent*, gpointer hwnd) {
    // The close box: WM_SYSCOMMAND SC_CLOSE, as Win32 sends it.
    MSG m{};
    m.hwnd = static_cast<HWND>(hwnd);
    m.message = WM_SYSCOMMAND;
    m.wParam = SC_CLOSE;
    postInput(0, m);
    return TRUE;
}

// The window manager iconified or restored the window (its taskbar, its
// title bar's buttons): the core's minimized state follows, as IsIconic
// answers on a Win32 desktop.
gboolean windowState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    if (!(e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
    HWND hwnd = static_cast<HWND>(data);
    bool iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (Mirror* m = GtkView::instance().mirrorOf(hwnd)) m->iconified = iconified;
    GtkView::instance().postAction(hwnd, [hwnd, iconified] { noteMinimized(hwnd, iconified); });
    return FALSE;
}


gboolean windowFocusIn(GtkWidget* widget, GdkEventFocus*, gpointer) {
    // The input method works in the window that has the keyboard.
    GtkView::instance().inputWindow(gtk_widget_get_window(widget));
    return FALSE;
}

gboolean containerButton(GtkWidget* widget, GdkEventButton* e, gpointer hwnd) {
    // A click on the window's own surface (not on a control).
    UINT message = 0;
    bool press = e->type == GDK_BUTTON_PRESS, twice = e->type == GDK_2BUTTON_PRESS;
    if (e->button == 1) message = twice ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (e->button == 3) message = twice ? WM_RBUTTONDBLCLK : press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    if (!message || e->type == GDK_3BUTTON_PRESS) return FALSE;
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    GtkView::instance().postMouse(static_cast<HWND>(hwnd), message, 0, static_cast<int>(e->x),
                                  static_cast<int>(e->y));
    return FALSE;
}

}  // namespace

void createContainer(Mirror& m, const Snapshot& s) {
    m.fixed = orva_fixed_new();
    orva_fixed_set_painter(ORVA_FIXED(m.fixed), paintDrawing, m.hwnd);
    if (m.kind == Kind::Window) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // The window itself takes its own clicks (those on no control). An
        // event box under the children did once: GTK raised its input
        // window over the tab strip when the window was mapped again (shown
        // from the tray), and the tabs took no click after that.
        gtk_container_add(GTK_CONTAINER(window), m.fixed);
        gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        gtk_widget_show(m.fixed);
        gtk_window_set_resizable(GTK_WINDOW(window), (s.style & WS_THICKFRAME) ? TRUE : FALSE);
        // A window without a caption has no frame, as in Win32.
        if ((s.style & WS_CAPTION) == WS_CAPTION) frameWhereNoWindowManager(GTK_WINDOW(window));
        else gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        if (s.exStyle & WS_EX_TOOLWINDOW) gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
        else if (s.style & DS_MODALFRAME) gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
        g_signal_connect(window, "key-press-event", G_CALLBACK(windowKey), m.hwnd);
        g_signal_connect(window, "key-release-event", G_CALLBACK(windowKey), m.hwnd);
        g_signal_connect(window, "delete-event", G_CALLBACK(windowDelete), m.hwnd);
        g_signal_connect(window, "focus-in-event", G_CALLBACK(windowFocusIn), nullptr);
        nameWhenRealized(GTK_WINDOW(window));
        g_signal_connect(window, "window-state-event", G_CALLBACK(windowState), m.hwnd);
        g_signal_connect(window, "button-press-event", G_CALLBACK(containerButton), m.hwnd);
        g_signal_connect(window, "button-release-event", G_CALLBACK(containerButton), m.hwnd);
        // The page background of a dialog.
        GdkRGBA face = rgbaOf(GetSysColor(COLOR_BTNFACE));
        orva_fixed_set_background(ORVA_FIXED(m.fixed), &face);
        m.outer = window;
        m.control = window;
        return;
    }
    // A dialog (a property page) has the dialog colour of its own; other
    // windows let what is below show through until they paint.
    if (m.kind == Kind::ChildDialog) {
        GdkRGBA face = rgbaOf(GetSysColor(COLOR_BTNFACE));
        orva_fixed_set_background(ORVA_FIXED(m.fixed), &face);
    }
    m.outer = m.fixed;
    m.control = m.fixed;
}

void updateContainer(Mirror& m, const Snapshot& s) {
    if (m.kind != Kind::Window) {
        gtk_widget_queue_draw(m.fixed);
        return;
    }
    GtkWindow* window = GTK_WINDOW(m.outer);
    // A wizard's caption is its current page's title, where the page has one.
    std::string caption = s.text;
    wizardPageTitle(m.hwnd, caption);
    if (m.shownText != caption) {
        gtk_window_set_title(window, plainText(caption).c_str());
        nameForOlderTools(GTK_WIDGET(window));
        m.shownText = caption;
    }
    if (s.icon != m.image) {
        m.image = s.icon;
        GdkPixbuf* icon = s.icon ? pixbufOf(s.icon) : nullptr;
        gtk_window_set_icon(window, icon);
        if (icon) g_object_unref(icon);
    }
    GtkWindow* owner = s.owner ? GtkView::instance().gtkWindowOf(s.owner) : nullptr;
    if (owner != gtk_window_get_transient_for(window)) gtk_window_set_transient_for(window, owner);
    gtk_window_set_keep_above(window, (s.exStyle & WS_EX_TOPMOST) ? TRUE : FALSE);
    gtk_widget_queue_draw(m.fixed);
}

void createWidgets(Mirror& m, const Snapshot& s) {
    switch (m.kind) {
    case Kind::Window:
    case Kind::ChildDialog:
    case Kind::Generic: createContainer(m, s); break;
    case Kind::Push:
    case Kind::Check:
    case Kind::Radio:
    case Kind::Group: createButton(m, s); break;
    case Kind::Label:
    case Kind::Picture:
    case Kind::Etched: createStatic(m, s); break;
    case Kind::Edit:
    case Kind::MultiEdit:
    case Kind::Spin: createEdit(m, s); break;
    case Kind::Combo: createCombo(m, s); break;
    case Kind::List: createList(m, s); break;
    case Kind::UpDown: createUpDown(m, s); break;
    case Kind::Progress: createProgress(m, s); break;
    case Kind::Tab: createTab(m, s); break;
    }
}

void updateKind(Mirror& m, const Snapshot& s) {
    switch (m.kind) {
    case Kind::Window:
    case Kind::ChildDialog:
    case Kind::Generic: updateContainer(m, s); break;
    case Kind::Push:
    case Kind::Check:
    case Kind::Radio:
    case Kind::Group: updateButton(m, s); break;
    case Kind::Label:
    case Kind::Picture:
    case Kind::Etched: updateStatic(m, s); break;
    case Kind::Edit:
    case Kind::MultiEdit:
    case Kind::Spin: updateEdit(m, s); break;
    case Kind::Combo: updateCombo(m, s); break;
    case Kind::List: updateList(m, s); break;
    case Kind::UpDown: updateUpDown(m, s); break;
    case Kind::Progress: updateProgress(m, s); break;
    case Kind::Tab: updateTab(m, s); break;
    }
}

// ---- what every window shares ----

namespace {

// Brings the window to the front with the X server's time of now: a window
// manager that prevents focus stealing takes a request without a time (or
// with an old one) for an intrusion and only marks the window.
void presentNow(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    guint32 now = surface && GDK_IS_X11_WINDOW(surface) ? gdk_x11_get_server_time(surface) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window, now);
}

}  // namespace

void GtkView::updateCommon(Mirror& m, const Snapshot& s) {
    int x = s.rect.left, y = s.rect.top;
    int w = std::max<LONG>(s.rect.right - s.rect.left, 0), h = std::max<LONG>(s.rect.bottom - s.rect.top, 0);
    if (m.kind == Kind::Combo) h = std::min(h, comboHeight(s));
    bool moved = !m.placedOnce || m.placed.left != x || m.placed.top != y || m.placed.right != x + w ||
                 m.placed.bottom != y + h;
    if (moved) {
        if (m.kind == Kind::Window) {
            gtk_widget_set_size_request(m.fixed, w, h);
            gtk_window_resize(GTK_WINDOW(m.outer), std::max(w, 1), std::max(h, 1));
            gtk_window_move(GTK_WINDOW(m.outer), x, y);
        } else if (Mirror* p = mirrorOf(m.parent); p && p->fixed) {
            orva_fixed_move(ORVA_FIXED(p->fixed), m.outer, x, y, w, h);
        }
        m.placed = RECT{x, y, x + w, y + h};
        m.placedOnce = true;
    }
    gtk_widget_set_sensitive(m.kind == Kind::Window ? m.fixed : m.outer, (s.style & WS_DISABLED) ? FALSE : TRUE);
    bool visible = (s.style & WS_VISIBLE) != 0 && !s.spinPart;
    if (visible && m.kind == Kind::Window && !gtk_widget_get_visible(m.outer) && !showingNow) {
        // Mapped at the end of this sync, its contents made by then.
        pendingShows.insert(m.hwnd);
        visible = false;
    }
    if (visible != gtk_widget_get_visible(m.outer)) {
        // A window hidden while iconified would be mapped iconified again,
        // and a window manager then keeps its frame unmapped for good: a
        // window shown restored is deiconified before it is mapped.
        if (visible && m.kind == Kind::Window && !s.minimized) {
            gtk_window_deiconify(GTK_WINDOW(m.outer));
            m.iconified = false;
        }
        if (visible) gtk_widget_show(m.outer);
        else gtk_widget_hide(m.outer);
    }
    if (m.kind == Kind::Window && visible) {
        // Only a change the program made. The window manager's own
        // (iconified or restored by the person) reaches the core a moment
        // later: an update in between still carries the old state, and
        // taking that for a request would iconify a window just restored.
        if (s.minimized != m.coreMinimized && s.minimized != m.iconified) {
            if (s.minimized) gtk_window_iconify(GTK_WINDOW(m.outer));
            else gtk_window_deiconify(GTK_WINDOW(m.outer));
            m.iconified = s.minimized;
        }
        m.coreMinimized = s.minimized;
        bool front = GetForegroundWindow() == m.hwnd;
        if (front && (!m.foreground || s.raised != m.raised)) presentNow(GTK_WINDOW(m.outer));
        m.foreground = front;
        m.raised = s.raised;
    }
    // The core's focus is GTK's (never on a disabled control: GTK would
    // draw a locked check box focused and without its mark).
    if (GetFocus() == m.hwnd && m.control && !(s.style & WS_DISABLED) && gtk_widget_get_can_focus(m.control) &&
        !gtk_widget_has_focus(m.control) && gtk_widget_get_mapped(m.control))
        gtk_widget_grab_focus(m.control);
}

}  // namespace win32::gtkview
