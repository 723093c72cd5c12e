#pragma once
// A container that places each child at an exact pixel rectangle, as Win32
// places child windows: a child gets the rectangle it was given even when
// its own idea of its size is larger (it is clipped). Children are drawn
// in the order they were added, later ones on top (the Win32 z-order of
// creation). It can paint a background colour and the drawing the window's
// own paint made (see WindowDrawing).
#include <gtk/gtk.h>

G_BEGIN_DECLS

#define ORVA_TYPE_FIXED (orva_fixed_get_type())
G_DECLARE_FINAL_TYPE(OrvaFixed, orva_fixed, ORVA, FIXED, GtkContainer)

GtkWidget* orva_fixed_new(void);
void orva_fixed_put(OrvaFixed* fixed, GtkWidget* child, int x, int y, int width, int height);
void orva_fixed_move(OrvaFixed* fixed, GtkWidget* child, int x, int y, int width, int height);
// A solid background; null: none (what is below shows through).
void orva_fixed_set_background(OrvaFixed* fixed, const GdkRGBA* colour);
// Called to paint between the background and the children.
typedef void (*OrvaFixedPainter)(GtkWidget* fixed, cairo_t* cr, gpointer data);
void orva_fixed_set_painter(OrvaFixed* fixed, OrvaFixedPainter painter, gpointer data);

G_END_DECLS
