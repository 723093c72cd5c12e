#pragma once
// The server program's entry point: the main initialisation, the
// single-instance test, the settings window as a modal property sheet (the
// program's main loop) and the shutdown, which writes the data files back.
//
// Answers the exit code: 0 when the main initialisation failed (after its
// fatal message box, nothing logged or written), 1 in every other case. An
// exception that leaves the settings window (a window procedure included) is
// logged as 4000002 and the shutdown still runs.
#include <win32/user.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
