#pragma once
// The launcher: starts the setup wizard from the distribution medium, with
// the wizard's own folder as working directory, waits until the wizard is
// ready for input and ends; the wizard runs on. Both paths are relative to
// the launcher's working directory, which is the medium's root: started
// from anywhere else, it finds no wizard and ends at once, without a
// message. It reads no argument and shows no window.
#include <win32/user.h>

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
