#pragma once
// One window of the core as GTK shows it. A mirror is made the first time
// the window's state is synced and updated at every later sync; it never
// changes the core itself: what a person does comes back as input messages
// and user actions queued for the window's thread (GtkView).
#include <gtk/gtk.h>

#include <string>
#include <vector>
#include <win32/comctl.h>
#include <win32/gdi.h>

namespace win32::gtkview {

// Spin: an edit box with up-down arrows beside it as its buddy, shown as
// one GTK spin button over both rectangles (the arrows' own mirror hides).
enum class Kind { Window, ChildDialog, Generic, Push, Check, Radio, Group, Label, Picture, Etched, Edit, MultiEdit,
                  Spin, Combo, List, UpDown, Progress, Tab };

// The core's state of a window, copied under its lock.
struct Snapshot {
    HWND hwnd = nullptr;
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;
    RECT rect{};
    std::string text;
    HFONT font = nullptr;
    HICON icon = nullptr;
    bool minimized = false;
    unsigned raised = 0;
    bool painted = false;
    COLORREF paintText = 0;
    COLORREF paintBack = 0;
    HBRUSH paintBrush = nullptr;
    HWND spinArrows = nullptr;  // an edit box's up-down buddy (spinArrowsOf)
    bool spinPart = false;      // up-down arrows shown by their edit box's spin button
};

struct Mirror {
    HWND hwnd = nullptr;
    Kind kind = Kind::Generic;
    HWND parent = nullptr;
    GtkWidget* outer = nullptr;    // what the parent holds (the GtkWindow of a top-level)
    GtkWidget* fixed = nullptr;    // the container of the window's children, if it has one
    GtkWidget* control = nullptr;  // the widget proper (entry, tree view, label...)
    GtkCssProvider* css = nullptr;
    std::string cssText;
    RECT placed{};
    bool placedOnce = false;
    std::string shownText;
    bool shownVisible = false;
    bool foreground = false;
    unsigned raised = 0;
    bool iconified = false;  // what the view last asked of the window manager
    bool coreMinimized = false;  // the core's minimized state at the last update
    // Per kind.
    GtkWidget* extra = nullptr;        // radio: the hidden member that stands for "none checked"
    GtkListStore* store = nullptr;     // list view rows
    std::string columnsKey;            // the columns the list was built for
    std::vector<int> columnSubItems;
    std::vector<std::string> items;    // combo items, tab labels
    HANDLE image = nullptr;
    guint32 lastPressTime = 0;         // list view: to tell a double click's second press
    int lastPressRow = -1;
    int focusRow = -1;                 // list view: the focused row last shown
};

// Kind of a window from its class and style.
Kind kindOf(const Snapshot& s);

// Made once; placed by the caller.
void createWidgets(Mirror& m, const Snapshot& s);
// The kind's own state, read through the window's messages.
void updateKind(Mirror& m, const Snapshot& s);

// Shared helpers.
GdkRGBA rgbaOf(COLORREF colour);
std::string cssColour(COLORREF colour);
// The colour a brush paints with; false for the hollow brush and non-brushes.
bool brushColour(HBRUSH brush, COLORREF& colour);
// Applies a window's CSS (font, colours) when it changed.
void applyCss(Mirror& m, GtkWidget* widget, const std::string& declarations);
// The CSS of the window's font and of the colours its parent chose.
std::string styleCss(const Snapshot& s, bool field);

}  // namespace win32::gtkview
