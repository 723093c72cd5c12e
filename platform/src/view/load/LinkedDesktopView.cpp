// The desktop view of a program that links the GTK view in: the settings
// window's program on the medium, the wizards and the tests.
#include "../../user/View.h"

namespace win32::user {

View* gtkView();

View* desktopView() { return gtkView(); }

}  // namespace win32::user
