#include "OrvaFixed.h"

#include <algorithm>
#include <vector>

namespace {

struct Child {
    GtkWidget* widget;
    GdkRectangle rect;
};

}  // namespace

struct _OrvaFixed {
    GtkContainer parent;
    std::vector<Child>* children;
    gboolean hasBackground;
    GdkRGBA background;
    OrvaFixedPainter painter;
    gpointer painterData;
};

G_DEFINE_TYPE(OrvaFixed, orva_fixed, GTK_TYPE_CONTAINER)

namespace {

Child* findChild(OrvaFixed* fixed, GtkWidget* widget) {
    for (auto& c : *fixed->children)
        if (c.widget == widget) return &c;
    return nullptr;
}

void addChild(GtkContainer* container, GtkWidget* widget) {
    orva_fixed_put(ORVA_FIXED(container), widget, 0, 0, 0, 0);
}

void removeChild(GtkContainer* container, GtkWidget* widget) {
    auto* fixed = ORVA_FIXED(container);
    auto& list = *fixed->children;
    auto it = std::find_if(list.begin(), list.end(), [&](const Child& c) { return c.widget == widget; });
    if (it == list.end()) return;
    bool wasVisible = gtk_widget_get_visible(widget);
    list.erase(it);
    gtk_widget_unparent(widget);
    if (wasVisible && gtk_widget_get_visible(GTK_WIDGET(container))) gtk_widget_queue_resize(GTK_WIDGET(container));
}

void forall(GtkContainer* container, gboolean, GtkCallback callback, gpointer data) {
    // A copy: the callback may remove the child (destruction).
    auto list = *ORVA_FIXED(container)->children;
    for (auto& c : list) callback(c.widget, data);
}

void preferredWidth(GtkWidget* widget, gint* minimum, gint* natural) {
    int right = 0;
    for (auto& c : *ORVA_FIXED(widget)->children) right = std::max(right, c.rect.x + c.rect.width);
    *minimum = *natural = right;
}

void preferredHeight(GtkWidget* widget, gint* minimum, gint* natural) {
    int bottom = 0;
    for (auto& c : *ORVA_FIXED(widget)->children) bottom = std::max(bottom, c.rect.y + c.rect.height);
    *minimum = *natural = bottom;
}

void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
    gtk_widget_set_allocation(widget, allocation);
    for (auto& c : *ORVA_FIXED(widget)->children) {
        if (!gtk_widget_get_visible(c.widget)) continue;
        // GTK wants every child measured before it is placed.
        GtkRequisition ignored;
        gtk_widget_get_preferred_size(c.widget, &ignored, nullptr);
        GtkAllocation a{allocation->x + c.rect.x, allocation->y + c.rect.y, std::max(c.rect.width, 1),
                        std::max(c.rect.height, 1)};
        gtk_widget_size_allocate(c.widget, &a);
    }
    // Children may reach past the allocation: nothing is clipped away from
    // them but what the window's own edge cuts.
    GdkRectangle clip = *allocation;
    gtk_widget_set_clip(widget, &clip);
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
    auto* fixed = ORVA_FIXED(widget);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, a.width, a.height);
    cairo_clip(cr);
    if (fixed->hasBackground) {
        gdk_cairo_set_source_rgba(cr, &fixed->background);
        cairo_paint(cr);
    }
    if (fixed->painter) fixed->painter(widget, cr, fixed->painterData);
    cairo_restore(cr);
    auto list = *fixed->children;
    for (auto& c : list) gtk_container_propagate_draw(GTK_CONTAINER(widget), c.widget, cr);
    return FALSE;
}

void finalize(GObject* object) {
    delete ORVA_FIXED(object)->children;
    G_OBJECT_CLASS(orva_fixed_parent_class)->finalize(object);
}

}  // namespace

static void orva_fixed_class_init(OrvaFixedClass* cls) {
    G_OBJECT_CLASS(cls)->finalize = finalize;
    auto* widget = GTK_WIDGET_CLASS(cls);
    widget->get_preferred_width = preferredWidth;
    widget->get_preferred_height = preferredHeight;
    widget->size_allocate = sizeAllocate;
    widget->draw = draw;
    auto* container = GTK_CONTAINER_CLASS(cls);
    container->add = addChild;
    container->remove = removeChild;
    container->forall = forall;
    gtk_container_class_handle_border_width(container);
}

static void orva_fixed_init(OrvaFixed* fixed) {
    gtk_widget_set_has_window(GTK_WIDGET(fixed), FALSE);
    fixed->children = new std::vector<Child>;
    fixed->hasBackground = FALSE;
    fixed->painter = nullptr;
    fixed->painterData = nullptr;
}

GtkWidget* orva_fixed_new(void) { return GTK_WIDGET(g_object_new(ORVA_TYPE_FIXED, nullptr)); }

void orva_fixed_put(OrvaFixed* fixed, GtkWidget* child, int x, int y, int width, int height) {
    fixed->children->push_back(Child{child, GdkRectangle{x, y, width, height}});
    gtk_widget_set_parent(child, GTK_WIDGET(fixed));
}

void orva_fixed_move(OrvaFixed* fixed, GtkWidget* child, int x, int y, int width, int height) {
    Child* c = findChild(fixed, child);
    if (!c) return;
    GdkRectangle r{x, y, width, height};
    if (c->rect.x == r.x && c->rect.y == r.y && c->rect.width == r.width && c->rect.height == r.height) return;
    c->rect = r;
    gtk_widget_queue_resize(GTK_WIDGET(fixed));
}

void orva_fixed_set_background(OrvaFixed* fixed, const GdkRGBA* colour) {
    fixed->hasBackground = colour != nullptr;
    if (colour) fixed->background = *colour;
    gtk_widget_queue_draw(GTK_WIDGET(fixed));
}

void orva_fixed_set_painter(OrvaFixed* fixed, OrvaFixedPainter painter, gpointer data) {
    fixed->painter = painter;
    fixed->painterData = data;
    gtk_widget_queue_draw(GTK_WIDGET(fixed));
}
