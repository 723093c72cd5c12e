#pragma once
// Custom draw of a list whose one column tells whether a record is enabled:
// that column's text blue when it reads enabledText, red otherwise; every
// other cell black. The answer of each stage is set as the dialog result of
// the list's parent (the page), as a dialog's notification answers must be.
#include <string>

#include "orva3/windows/ListView/ListView.h"

// 1 for the stages it answers (prepaint, item prepaint, sub-item prepaint);
// 0 for any other, which is drawn by default.
int drawStatusColumn(orva3::windows::ListView& list, NMHDR* header, int column,
                     const std::string& enabledText);
