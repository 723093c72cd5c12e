#pragma once
// The removal wizard's resources: its empty page templates and its banner.
// Registered once at start, where Win32 would find them in the program file.
#include <win32/user.h>

void registerUnInstallerResources(HINSTANCE instance);
