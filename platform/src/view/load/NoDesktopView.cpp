// The desktop view of a program that never shows a window (the admin
// command): none, so that it needs no toolkit wherever it runs.
#include "../../user/View.h"

namespace win32::user {

View* desktopView() { return nullptr; }

}  // namespace win32::user
