// The drawing a window's paint made, kept for a view. Headless keeps it too
// (nothing reads it there), so both views run the same paint code.
#include <map>
#include <mutex>

#include "GdiObjects.h"

namespace win32::gdi {

namespace {

// One mutex guards both maps. Entries in the changed map are only ever set to true; having no
// entry is what means unchanged.
struct Drawings {
    std::mutex mutex;
    std::map<HWND, std::vector<DrawOp>> byWindow;
    std::map<HWND, bool> changed;
};

Drawings& drawings() {
    static auto* d = new Drawings;
    return *d;
}

// The window a device context draws on, with the context's record.
std::shared_ptr<Object> windowContext(HDC dc) {
    // Contexts without a window, such as those from CreateCompatibleDC or GetDC(nullptr), are
    // filtered out here, so none of the record functions keeps their drawing.
    auto d = get(dc);
    return (d && d->kind == Kind::DeviceContext && d->window) ? d : nullptr;
}

void append(HWND window, DrawOp op) {
    auto& d = drawings();
    std::lock_guard lock(d.mutex);
    // Operations stay in the order they were drawn, so replaying them from the front lets later
    // ones cover earlier ones.
    d.byWindow[window].push_back(std::move(op));
    d.changed[window] = true;
}

}  // namespace

void startWindowDrawing(HWND window) {
    auto& d = drawings();
    std::lock_guard lock(d.mutex);
    auto it = d.byWindow.find(window);
    // With nothing recorded before, the window is not marked as changed, so a paint that draws
    // nothing twice in a row causes no refresh.
    if (it == d.byWindow.end()) return;
    d.byWindow.erase(it);
    d.changed[window] = true;
}

// Asking also clears the mark: a second call returns false until something is drawn or cleared
// again. Two independent pollers would therefore take changes from each other.
bool windowDrawingChanged(HWND window) {
    auto& d = drawings();
    std::lock_guard lock(d.mutex);
    auto it = d.changed.find(window);
    if (it == d.changed.end()) return false;
    d.changed.erase(it);
    return true;
}

// The list is copied under the lock, so the caller can walk it while painting goes on adding
// operations.
std::vector<DrawOp> windowDrawing(HWND window) {
    auto& d = drawings();
    std::lock_guard lock(d.mutex);
    auto it = d.byWindow.find(window);
    return it == d.byWindow.end() ? std::vector<DrawOp>{} : it->second;
}

void forgetWindowDrawing(HWND window) {
    auto& d = drawings();
    std::lock_guard lock(d.mutex);
    d.byWindow.erase(window);
    d.changed.erase(window);
}

// Follows the source context to its selected bitmap and copies that image's source name. The
// recorded operation therefore stays valid after the program deletes the bitmap or the context. A
// null source, or one with no bitmap selected, records nothing.
void recordBlit(HDC dest, int x, int y, int cx, int cy, HDC source, int sx, int sy, int scx, int scy) {
    auto target = windowContext(dest);
    auto from = get(source);
    if (!target || !from || from->kind != Kind::DeviceContext || !from->selectedBitmap) return;
    auto bitmap = get(from->selectedBitmap);
    if (!bitmap || bitmap->kind != Kind::Bitmap) return;
    DrawOp op;
    op.kind = DrawOp::Kind::Bitmap;
    // Position and size become edges: x = 10 with cx = 20 gives left 10 and right 30.
    op.dest = RECT{x, y, x + cx, y + cy};
    op.source = bitmap->source;
    op.sourceRect = RECT{sx, sy, sx + scx, sy + scy};
    append(target->window, std::move(op));
}

void recordFill(HDC dc, const RECT& rect, COLORREF colour) {
    auto target = windowContext(dc);
    if (!target) return;
    DrawOp op;
    op.kind = DrawOp::Kind::Fill;
    op.dest = rect;
    op.colour = colour;
    append(target->window, std::move(op));
}

void recordText(HDC dc, int x, int y, const std::string& text) {
    auto target = windowContext(dc);
    if (!target) return;
    DrawOp op;
    op.kind = DrawOp::Kind::Text;
    // The text is not measured, so the rectangle is empty and carries only the position.
    op.dest = RECT{x, y, x, y};
    op.text = text;
    // Colours and mode are copied now, so later changes to the context leave this text as it was
    // drawn.
    op.colour = target->textColour;
    op.opaque = target->backMode == OPAQUE;
    op.background = target->backColour;
    // If no font is selected, or it has been deleted, op.font stays zeroed and its height of 0
    // stands for the default font.
    if (auto font = get(target->selectedFont); font && font->kind == Kind::Font) op.font = font->font;
    append(target->window, std::move(op));
}

}  // namespace win32::gdi
