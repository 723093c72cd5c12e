#pragma once
// A tab's page in a dialog: a child window without a ground of its own
// that holds the tab's controls. The dialog shows the chosen tab's page and
// hides the others'; the page passes its controls' notifications on to the
// dialog and lends them its place in the order of focus. The desktop view
// sizes a window to hold the tallest of its pages, shown or not, so the
// dialog's buttons stand in one place whichever tab is chosen.
#include <win32/user.h>

namespace TabPage {

// A page over the dialog's area from top to bottom, its full width (shown).
HWND create(HWND dialog, int top, int bottom);

}  // namespace TabPage
