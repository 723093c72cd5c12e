#pragma once
// The empty dialog templates of the settings window's ten pages (the
// program's resource script): each page creates its controls in code.
#include <win32/user.h>

// Registers the ten templates for the module (null: the program).
void registerPageTemplates(HINSTANCE instance);
