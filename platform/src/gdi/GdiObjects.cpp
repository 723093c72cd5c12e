// GDI objects: fonts, brushes, bitmaps, icons, device contexts.
#include "GdiObjects.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace win32::gdi {

namespace {

// One mutex guards both the map and the counter. The map holds shared pointers, so a record
// fetched with get() stays alive for its holder even after remove() has erased the handle.
struct Table {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<Object>> objects;
    // add() steps the counter by 8 before using it, so the first handle is 0x40008. FillRect
    // relies on handles lying far above the small numbers that stand for system colours.
    std::uintptr_t next = 0x40000;
};

// Allocated once and not deleted, so handles still resolve while other static objects are being
// destroyed at exit.
Table& table() {
    static auto* t = new Table;
    return *t;
}

// The first call builds all 32 records at once, and call_once makes later or concurrent callers
// see the finished array. Building goes through add(), which takes the table mutex, so this must
// not be called while that mutex is held. An index outside 0 to 31 gives null.
HGDIOBJ stockObject(int index) {
    static HGDIOBJ stock[32] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 32; ++i) {
            auto o = std::make_shared<Object>();
            o->stock = true;
            // The comparisons rely on the numeric order of the Win32 constants: 0 to 5 become
            // brushes, 6 to 8 pens, and everything from 9 to 31 a font.
            o->kind = (i <= NULL_BRUSH) ? Kind::Brush : (i <= NULL_PEN) ? Kind::Pen : Kind::Font;
            static const COLORREF brushColours[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0};
            // The six colours match brush indices 0 to 5. The last belongs to NULL_BRUSH and is
            // never painted, because FillRect recognises that brush by its handle.
            if (o->kind == Kind::Brush) o->colour = brushColours[i];
            if (o->kind == Kind::Font) {
                o->font.lfHeight = -12;
                o->font.lfCharSet = SHIFTJIS_CHARSET;
            }
            stock[i] = add(o);
        }
    });
    return (index >= 0 && index < 32) ? stock[index] : nullptr;
}

}  // namespace

// The table shares ownership of the record from here until remove() erases it. Each call makes a
// new handle, even for a record that was added before.
HANDLE add(std::shared_ptr<Object> object) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.next += 8;
    HANDLE h = reinterpret_cast<HANDLE>(t.next);
    t.objects[h] = std::move(object);
    return h;
}

// Unknown, null and already removed handles all give null, so callers test the result instead of
// validating handles beforehand.
std::shared_ptr<Object> get(HANDLE handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(handle);
    return it == t.objects.end() ? nullptr : it->second;
}

// The kind must match, which keeps one release call from freeing another kind of object: DeleteDC
// on a font handle returns false and leaves the font alone.
bool remove(HANDLE handle, Kind kind) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(handle);
    if (it == t.objects.end() || it->second->kind != kind) return false;
    // Deleting a stock object reports success but keeps the record, so the shared handle goes on
    // working for everyone else.
    if (it->second->stock) return true;
    t.objects.erase(it);
    return true;
}

}  // namespace win32::gdi

using namespace win32::gdi;

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = static_cast<BYTE>(italic);
    f.lfUnderline = static_cast<BYTE>(underline);
    f.lfStrikeOut = static_cast<BYTE>(strikeOut);
    f.lfCharSet = static_cast<BYTE>(charSet);
    f.lfOutPrecision = static_cast<BYTE>(outPrecision);
    f.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    f.lfQuality = static_cast<BYTE>(quality);
    f.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // At most LF_FACESIZE - 1 bytes are copied into a zeroed structure, so a long name is cut and
    // still ends in a zero. A null name leaves the face name empty.
    if (faceName) std::strncpy(f.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&f);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    auto o = std::make_shared<Object>();
    o->kind = Kind::Font;
    o->font = *font;
    // A caller's structure may fill the whole array without a terminator. Forcing the last byte to
    // zero lets later readers treat the name as a C string.
    o->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(add(o));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto o = std::make_shared<Object>();
    o->kind = Kind::Brush;
    o->colour = colour;
    return static_cast<HBRUSH>(add(o));
}

HGDIOBJ GetStockObject(int index) { return stockObject(index); }

// Device contexts, icons and cursors are refused because DeleteDC, ReleaseDC, DestroyIcon and
// DestroyCursor release them. The lookup and the removal lock separately, so if another thread
// deletes the object in between, remove() finds nothing and the answer is FALSE.
BOOL DeleteObject(HGDIOBJ object) {
    auto o = get(object);
    if (!o || o->kind == Kind::DeviceContext || o->kind == Kind::Icon || o->kind == Kind::Cursor) return FALSE;
    return remove(object, o->kind) ? TRUE : FALSE;
}

// The context stores only the handle and does not keep the object alive. Recording looks the
// handle up again later and copes with an object deleted in the meantime.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto d = get(dc);
    auto o = get(object);
    if (!d || d->kind != Kind::DeviceContext || !o) return nullptr;
    HGDIOBJ* slot = o->kind == Kind::Font ? &d->selectedFont
                    : o->kind == Kind::Bitmap ? &d->selectedBitmap
                                              : &d->selectedBrush;
    HGDIOBJ old = *slot;
    *slot = object;
    // A new context has empty slots, so the first selection hands back a stock handle instead.
    // Null is thereby left to mean failure.
    return old ? old : GetStockObject(o->kind == Kind::Font ? SYSTEM_FONT : WHITE_BRUSH);
}

// A null buffer asks for the size needed. A buffer that is too small gets 0 and no partial copy,
// and kinds other than bitmap and font also answer 0.
int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    auto o = get(object);
    if (!o) return 0;
    if (o->kind == Kind::Bitmap) {
        if (!out) return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        BITMAP b{};
        b.bmWidth = o->width;
        b.bmHeight = o->height;
        b.bmPlanes = 1;
        b.bmBitsPixel = 24;
        // Rows are rounded up to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3)
        // & ~3 gives 16.
        b.bmWidthBytes = ((o->width * 3) + 3) & ~3;
        std::memcpy(out, &b, sizeof b);
        return sizeof b;
    }
    if (o->kind == Kind::Font) {
        if (!out) return sizeof(LOGFONTA);
        if (size < static_cast<int>(sizeof(LOGFONTA))) return 0;
        std::memcpy(out, &o->font, sizeof(LOGFONTA));
        return sizeof(LOGFONTA);
    }
    return 0;
}

// The colour is read when text is recorded, so it affects later TextOutA calls and not those
// already made.
COLORREF SetBkColor(HDC dc, COLORREF colour) {
    auto d = get(dc);
    if (!d || d->kind != Kind::DeviceContext) return CLR_INVALID;
    COLORREF old = d->backColour;
    d->backColour = colour;
    return old;
}

COLORREF GetBkColor(HDC dc) {
    auto d = get(dc);
    return (d && d->kind == Kind::DeviceContext) ? d->backColour : CLR_INVALID;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    auto d = get(dc);
    if (!d || d->kind != Kind::DeviceContext) return CLR_INVALID;
    COLORREF old = d->textColour;
    d->textColour = colour;
    return old;
}

COLORREF GetTextColor(HDC dc) {
    auto d = get(dc);
    return (d && d->kind == Kind::DeviceContext) ? d->textColour : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
    auto d = get(dc);
    // 0 can signal failure because neither TRANSPARENT (1) nor OPAQUE (2) uses it.
    if (!d || d->kind != Kind::DeviceContext) return 0;
    int old = d->backMode;
    d->backMode = mode;
    return old;
}

int GetBkMode(HDC dc) {
    auto d = get(dc);
    return (d && d->kind == Kind::DeviceContext) ? d->backMode : 0;
}

// The window stays null, so drawing into this context succeeds without being recorded. Its use is
// to hold a selected bitmap as the source of a blit.
HDC CreateCompatibleDC(HDC) {
    auto o = std::make_shared<Object>();
    o->kind = Kind::DeviceContext;
    return static_cast<HDC>(add(o));
}

BOOL DeleteDC(HDC dc) { return remove(dc, Kind::DeviceContext) ? TRUE : FALSE; }

// Every call makes a fresh record with default colours and empty slots. Nothing set on an earlier
// context of the same window carries over, and the record stays in the table until ReleaseDC or
// DeleteDC.
HDC GetDC(HWND hwnd) {
    auto o = std::make_shared<Object>();
    o->kind = Kind::DeviceContext;
    o->window = hwnd;
    return static_cast<HDC>(add(o));
}

int ReleaseDC(HWND, HDC dc) { return remove(dc, Kind::DeviceContext) ? 1 : 0; }

// Source and destination have the same size here, so cx and cy are passed twice. TRUE means that
// the handles exist; recordBlit may still find nothing to note, for instance when the target has
// no window.
BOOL BitBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int sx, int sy, DWORD) {
    if (!get(dest) || (source && !get(source))) return FALSE;
    recordBlit(dest, x, y, cx, cy, source, sx, sy, cx, cy);
    return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int sx, int sy, int scx, int scy, DWORD) {
    if (!get(dest) || (source && !get(source))) return FALSE;
    recordBlit(dest, x, y, cx, cy, source, sx, sy, scx, scy);
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!get(dc)) return 0;
    // A brush may be a system colour index + 1, as Win32 allows.
    auto b = get(brush);
    // For (HBRUSH)(COLOR_WINDOW + 1) the value is 6, no such handle exists, and the fill takes
    // GetSysColor(5), which is white.
    auto index = reinterpret_cast<std::uintptr_t>(brush);
    // The hollow brush has to be compared by handle, since its record looks like any other brush
    // with colour 0. Such a fill records nothing and still returns 1.
    if (rect && b && b->kind == Kind::Brush && brush != GetStockObject(NULL_BRUSH))
        recordFill(dc, *rect, b->colour);
    else if (rect && !b && index >= 1 && index <= 31)
        recordFill(dc, *rect, GetSysColor(static_cast<int>(index - 1)));
    return 1;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    if (!get(dc)) return FALSE;
    // The length counts bytes and the text need not end in a zero. An empty or null text is a
    // success that records nothing.
    if (text && length > 0) recordText(dc, x, y, std::string(text, static_cast<size_t>(length)));
    return TRUE;
}

DWORD GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    // The scroll bar colour is the face colour, as in the colour schemes the
    // programs were made for: a page that answers a control-colour message
    // with (HBRUSH)(COLOR_SCROLLBAR + 1), to leave the colours alone, gets
    // labels on the page's own colour.
    case COLOR_SCROLLBAR:
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    default: return RGB(192, 192, 192);
    }
}

// One brush is made per index and then reused, so repeated calls give the same handle. The lock is
// held across add(), which takes the table mutex second; nothing takes the two in the opposite
// order.
HBRUSH GetSysColorBrush(int index) {
    static std::mutex m;
    static std::unordered_map<int, HBRUSH>* brushes = new std::unordered_map<int, HBRUSH>;
    std::lock_guard lock(m);
    auto it = brushes->find(index);
    if (it != brushes->end()) return it->second;
    auto o = std::make_shared<Object>();
    o->kind = Kind::Brush;
    // Marked as stock so that a caller's DeleteObject succeeds without invalidating the cached
    // handle.
    o->stock = true;
    o->colour = GetSysColor(index);
    HBRUSH b = static_cast<HBRUSH>(add(o));
    (*brushes)[index] = b;
    return b;
}
