// Icons, bitmaps and cursors: loading records presence and size only.
#include <map>
#include <mutex>
#include <win32/file.h>
#include <win32/path.h>

#include "GdiObjects.h"

using namespace win32::gdi;

namespace {

struct Resource {
    UINT type = IMAGE_ICON;
    int cx = 0;
    int cy = 0;
};

// One mutex guards both maps. An entry registered with a name and an id is stored in each, as two
// separate copies.
struct Resources {
    std::mutex mutex;
    std::map<std::string, Resource> byName;
    std::map<WORD, Resource> byId;
};

Resources& resources() {
    static auto* r = new Resources;
    return *r;
}

// Registration and lookup both fold names through here, which makes them match without regard to
// ASCII case.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool findResource(LPCSTR name, Resource& out) {
    auto& r = resources();
    std::lock_guard lock(r.mutex);
    // An integer resource is an id packed into the pointer value, below 0x10000. It must be
    // recognised before upperAscii, which would read it as a string address.
    if (IS_INTRESOURCE(name)) {
        auto it = r.byId.find(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
        if (it == r.byId.end()) return false;
        out = it->second;
        return true;
    }
    auto it = r.byName.find(upperAscii(name));
    if (it == r.byName.end()) return false;
    out = it->second;
    return true;
}

Kind kindOf(UINT type) { return type == IMAGE_BITMAP ? Kind::Bitmap : type == IMAGE_CURSOR ? Kind::Cursor : Kind::Icon; }

}  // namespace

void RegisterImageResources(HINSTANCE, const OrvaImageResource* images, size_t count) {
    auto& r = resources();
    std::lock_guard lock(r.mutex);
    // A null array registers nothing. A null name or an id of 0 means the entry lacks that key,
    // and registering a key again replaces the earlier entry.
    for (size_t i = 0; images && i < count; ++i) {
        Resource res{images[i].type, images[i].cx, images[i].cy};
        if (images[i].name) r.byName[upperAscii(images[i].name)] = res;
        if (images[i].id) r.byId[images[i].id] = res;
    }
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    // The image types run from IMAGE_BITMAP (0) through IMAGE_ICON (1) to IMAGE_CURSOR (2), so one
    // comparison rejects unknown ones.
    if (!name || type > IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<Object>();
    o->kind = kindOf(type);
    o->shared = (flags & LR_SHARED) != 0;
    // Fallback size when no resource supplies one. File contents are not read, so a bitmap file
    // loaded without an explicit size is recorded as 0 by 0.
    int naturalX = type == IMAGE_BITMAP ? 0 : 32;
    int naturalY = naturalX;
    if (flags & LR_LOADFROMFILE) {
        if (IS_INTRESOURCE(name) || !PathFileExistsA(name)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        // The full path: the view may read the file after the current
        // directory has changed.
        char full[MAX_PATH];
        o->source = GetFullPathNameA(name, MAX_PATH, full, nullptr) ? full : name;
    } else if (instance) {
        Resource res;
        // A resource of another type counts as missing: asking for a registered bitmap as an icon
        // fails with the same error as an unknown name.
        if (!findResource(name, res) || res.type != type) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        naturalX = res.cx;
        naturalY = res.cy;
        // An id becomes text for the view, so resource 10 is recorded as "#10".
        o->source = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : name;
    } else {
        o->source = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : name;
    }
    // Width and height are settled separately: an explicit positive size wins, then 32 for icons
    // and cursors with LR_DEFAULTSIZE, then the natural size. A 396 by 112 bitmap resource loaded
    // with cx and cy of 0 keeps 396 by 112.
    o->width = cx > 0 ? cx : ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP ? 32 : naturalX);
    o->height = cy > 0 ? cy : ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP ? 32 : naturalY);
    return add(o);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    return static_cast<HCURSOR>(LoadImageA(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

// The kind check makes this fail for a cursor handle, just as DestroyCursor fails for an icon.
BOOL DestroyIcon(HICON icon) { return remove(icon, Kind::Icon) ? TRUE : FALSE; }

BOOL DestroyCursor(HCURSOR cursor) { return remove(cursor, Kind::Cursor) ? TRUE : FALSE; }
