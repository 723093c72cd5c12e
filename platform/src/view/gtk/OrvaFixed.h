#pragma once
// A container that places each child at an exact pixel rectangle, as Win32
// places child windows: a child gets the rectangle it was given even when
// its own idea of its size is larger (it is clipped), but for its height:
// a child marked "orva-grows" (g_object_set_data, ORVA_GROWS_LINE) and a
// container of this kind get the height GTK wants for them, and the rows
// below move down; one marked ORVA_GROWS_IN_PLACE (a push button) grows
// where it stands (OrvaFixed.cpp says how). Children are drawn
// in the order they were added, later ones on top (the Win32 z-order of
// creation). It can paint a background colour and the drawing the window's
// own paint made (see WindowDrawing).
#include <gtk/gtk.h>

#define ORVA_GROWS_LINE 1
#define ORVA_GROWS_IN_PLACE 2

G_BEGIN_DECLS

#define ORVA_TYPE_FIXED (orva_fixed_get_type())
G_DECLARE_FINAL_TYPE(OrvaFixed, orva_fixed, ORVA, FIXED, GtkContainer)

GtkWidget* orva_fixed_new(void);
void orva_fixed_put(OrvaFixed* fixed, GtkWidget* child, int x, int y, int width, int height);
void orva_fixed_move(OrvaFixed* fixed, GtkWidget* child, int x, int y, int width, int height);
// The height the container needs for a given height of its own once its
// rows have grown (never less than that height).
int orva_fixed_content_height(OrvaFixed* fixed, int height);
// A solid background; null: none (what is below shows through).
void orva_fixed_set_background(OrvaFixed* fixed, const GdkRGBA* colour);
// Called to paint between the background and the children.
typedef void (*OrvaFixedPainter)(GtkWidget* fixed, cairo_t* cr, gpointer data);
void orva_fixed_set_painter(OrvaFixed* fixed, OrvaFixedPainter painter, gpointer data);

G_END_DECLS
