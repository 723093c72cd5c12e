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

// ---- rows that grow ----
//
// Win32 lays a dialog out for fields and buttons about 23 pixels high; the
// desktop's own are about 34. A control that grows (an entry, a drop-down
// list, a push button, a page) gets the height GTK wants for it, and the
// line it stands on grows with it: what lies below moves down by as much,
// what stands on that line (its caption) stays centred on it, and what
// spans the line (a group box, a list, the tab strip around a page)
// stretches. The program's rectangles stay as they are in the core.

struct Band {
    int top, bottom;  // in the program's coordinates
    int growth;
    int before = 0;   // the growth of the bands above it
};

// The height a child wants, given its rectangle's.
int wantedHeight(GtkWidget* child, int height) {
    if (ORVA_IS_FIXED(child)) return std::max(height, orva_fixed_content_height(ORVA_FIXED(child), height));
    if (!g_object_get_data(G_OBJECT(child), "orva-grows") || !gtk_widget_get_visible(child)) return height;
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(child, &minimum, &natural);
    return std::max(height, minimum);
}

// A push button grows where it stands (centred on its place) unless a
// field's line it stands on grows with it: buttons stand apart in Win32
// layouts, and a column of them beside a list would stretch the list.
bool growsInPlace(GtkWidget* child) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(child), "orva-grows")) == ORVA_GROWS_IN_PLACE;
}

std::vector<Band> bandsOf(const std::vector<Child>& children) {
    std::vector<Band> bands;
    for (auto& c : children) {
        if (growsInPlace(c.widget)) continue;
        int growth = wantedHeight(c.widget, c.rect.height) - c.rect.height;
        if (growth > 0 && c.rect.height > 0) bands.push_back(Band{c.rect.y, c.rect.y + c.rect.height, growth});
    }
    std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.top < b.top; });
    std::vector<Band> merged;
    for (const Band& b : bands) {
        if (!merged.empty() && b.top < merged.back().bottom) {
            merged.back().bottom = std::max(merged.back().bottom, b.bottom);
            merged.back().growth = std::max(merged.back().growth, b.growth);
        } else {
            merged.push_back(b);
        }
    }
    int before = 0;
    for (Band& b : merged) {
        b.before = before;
        before += b.growth;
    }
    return merged;
}

// How far a caption may stand above or reach below the field whose line it
// is on (Win32 captions sit a few pixels lower than their fields).
constexpr int rowSlack = 8;

// A point of the program's coordinates where the grown rows put it: each
// band stretched by its growth.
int mapped(const std::vector<Band>& bands, int y) {
    int shift = 0;
    for (const Band& b : bands) {
        if (y >= b.bottom) shift = b.before + b.growth;
        else if (y > b.top) shift = b.before + b.growth * (y - b.top) / (b.bottom - b.top);
        else break;
    }
    return y + shift;
}

// Where a child lies once the rows have grown, in a container of that
// height. A child that reaches the container's bottom (a list that fills
// the rest of a page) keeps reaching it: it gives up the rows' growth
// instead of pushing the container's edge.
GdkRectangle placed(const std::vector<Band>& bands, const Child& c, int containerHeight) {
    GdkRectangle r = c.rect;
    const int wanted = wantedHeight(c.widget, c.rect.height);
    const int middle = c.rect.y + c.rect.height / 2;
    for (const Band& b : bands) {
        if (middle < b.top || middle >= b.bottom || c.rect.y < b.top - rowSlack ||
            c.rect.y + c.rect.height > b.bottom + rowSlack)
            continue;
        // On the band's line: moved down with it, centred in its growth.
        r.y = c.rect.y + b.before + (b.growth - (wanted - c.rect.height)) / 2;
        r.height = wanted;
        return r;
    }
    r.y = mapped(bands, c.rect.y);
    if (growsInPlace(c.widget)) {
        r.y = std::max(0, r.y - (wanted - c.rect.height) / 2);
        r.height = wanted;
        return r;
    }
    if (c.rect.y + c.rect.height >= containerHeight && containerHeight > r.y) {
        r.height = containerHeight - r.y;
        return r;
    }
    r.height = std::max(mapped(bands, c.rect.y + c.rect.height) - r.y, wanted);
    return r;
}

void preferredHeight(GtkWidget* widget, gint* minimum, gint* natural) {
    // A window's own height is its size request (the core's rectangle).
    int requested = 0, bottom = 0;
    gtk_widget_get_size_request(widget, nullptr, &requested);
    for (auto& c : *ORVA_FIXED(widget)->children) bottom = std::max(bottom, c.rect.y + c.rect.height);
    *minimum = *natural = orva_fixed_content_height(ORVA_FIXED(widget), std::max(bottom, requested));
}

void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
    gtk_widget_set_allocation(widget, allocation);
    auto& children = *ORVA_FIXED(widget)->children;
    const std::vector<Band> bands = bandsOf(children);
    for (auto& c : children) {
        if (!gtk_widget_get_visible(c.widget)) continue;
        // GTK wants every child measured before it is placed.
        GtkRequisition ignored;
        gtk_widget_get_preferred_size(c.widget, &ignored, nullptr);
        GdkRectangle r = placed(bands, c, allocation->height);
        // A spin field takes the width its buttons and a few digits need.
        if (g_object_get_data(G_OBJECT(c.widget), "orva-widens")) {
            int minimum = 0, natural = 0;
            gtk_widget_get_preferred_width(c.widget, &minimum, &natural);
            r.width = std::max(r.width, minimum);
        }
        GtkAllocation a{allocation->x + r.x, allocation->y + r.y, std::max(r.width, 1), std::max(r.height, 1)};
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

int orva_fixed_content_height(OrvaFixed* fixed, int height) {
    auto& children = *fixed->children;
    const std::vector<Band> bands = bandsOf(children);
    int bottom = 0, grownBottom = 0;
    for (auto& c : children) {
        bottom = std::max(bottom, c.rect.y + c.rect.height);
        // A button grown in place reaches a few pixels past its place: not
        // reason enough to make the container larger.
        GdkRectangle r = placed(bands, c, height);
        const int grown = growsInPlace(c.widget) ? mapped(bands, c.rect.y + c.rect.height) : r.y + r.height;
        grownBottom = std::max(grownBottom, grown);
    }
    // The room below the lowest control stays, up to a margin's worth: a
    // page with room to spare takes its grown rows in that room.
    constexpr int margin = 12;
    return std::max(height, grownBottom + std::clamp(height - bottom, 0, margin));
}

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
