#pragma once
// The end of the session, as Linux tells it to a process.
//
// Win32 tells a program that the user logs off or that the machine shuts
// down by WM_ENDSESSION to its top-level windows. Linux tells a process by a
// signal: SIGTERM (a shutdown, kill), SIGHUP (its terminal went away) or
// SIGINT (Ctrl-C in its terminal), whose default ends the process at once.
#include <win32/user.h>

#ifndef ENDSESSION_CLOSEAPP
#define ENDSESSION_CLOSEAPP 0x00000001
#endif

namespace win32 {

// From now on SIGINT, SIGTERM and SIGHUP no longer end the process: each one
// posts WM_ENDSESSION (wParam TRUE, lParam ENDSESSION_CLOSEAPP) to every
// top-level window of the calling thread, which decides how to end. No
// WM_QUERYENDSESSION comes first: the person asked the program to stop.
//
// - A top-level window the thread makes after a signal is posted it once it
//   exists, so a signal during start-up is not lost.
// - Every further signal posts it again.
// - A message box that the view shows for the thread ends with the session,
//   and one shown later answers at once: Cancel, else No, else its only
//   button. (Headless boxes answer at once anyway.) A popup menu or the
//   folder browser still waits for the person.
// - A signal the process was started with ignored (nohup, a background job
//   of a shell) stays ignored.
// - The signal handler only writes to a pipe; a thread of the layer reads it
//   and posts, so no window work ever runs inside a signal handler.
//
// A later call moves the session's end to the calling thread. False when the
// signals could not be taken over (no pipe or no thread).
bool endSessionOnSignals();

}  // namespace win32
