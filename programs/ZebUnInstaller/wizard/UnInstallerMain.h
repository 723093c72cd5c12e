#pragma once
// The removal wizard's entry point, in the library so that a test program can
// run the very wizard the program runs.
#include <win32/user.h>

// Shows the four-page wizard; after Finish deletes the wizard's own program
// file. Always 0.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
