// The entry of the GTK view's module (OrvaGtkView.so), which a program built
// without GTK loads when it first shows a window on a display. The module
// holds the GTK view alone: the window core it mirrors is the program's own,
// whose symbols the program exports to it.
#include "../../user/View.h"

namespace win32::user {
View* gtkView();
}

// The version the module was built for: a program of another version holds
// another window core, which the view must not touch.
extern "C" __attribute__((visibility("default"))) const char* orvaGtkViewBuild() { return ORVA_VIEW_BUILD; }

// Null when GTK cannot start on the display (said on standard error).
extern "C" __attribute__((visibility("default"))) win32::user::View* orvaGtkView() { return win32::user::gtkView(); }
