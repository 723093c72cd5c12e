#pragma once
// The pixels of a GDI image handle (icon or bitmap). A loaded file is read
// with GdkPixbuf (.ico, .bmp, .png); a resource the program registered by
// name or number is read from its file in the program's res folder, next to
// its bin folder: "<name>.ico" or "<name>.bmp" ("#<id>" for a number).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <win32/user.h>

namespace win32::gtkview {

// A new reference (unref it), or null when the image has no pixels here.
// Icons come at the size they were loaded with.
GdkPixbuf* pixbufOf(HANDLE image);

}  // namespace win32::gtkview
