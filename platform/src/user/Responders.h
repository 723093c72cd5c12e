#pragma once
// Answers set by tests for what would need a person; consulted before the view.
#include <win32/testing.h>

namespace win32::user {

testing::MessageBoxResponder messageBoxResponder();
testing::MenuResponder menuResponder();

}  // namespace win32::user
