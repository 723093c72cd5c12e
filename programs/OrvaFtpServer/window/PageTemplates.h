#pragma once
// The empty dialog templates of the settings window's eight pages (the
// program's resource script): each page creates its controls in code.
#include <win32/user.h>

// Registers the eight templates for the module (null: the program).
void registerPageTemplates(HINSTANCE instance);
