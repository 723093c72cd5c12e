#pragma once
// The setup wizard's entry point and what it is built from.
#include <win32/user.h>

// The program's module instance: what its windows carry as GWL_HINSTANCE
// and its resources are registered for.
HINSTANCE installerInstance();

// Registers the program's dialog templates and images (its resource script).
void registerInstallerResources(HINSTANCE instance);

// Shows the six-page wizard and returns when it is finished or cancelled;
// always 0.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
