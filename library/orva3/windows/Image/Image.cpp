/*
 * Loads icons, bitmaps and cursors through LoadImageA and holds one at a time. The type and flags
 * of the last load are stored beside the handle, because the release step needs both to decide
 * whether and how to free it.
 */
#include "orva3/windows/Image/Image.h"

namespace orva3::windows {

Image::Image() : handle(nullptr), loadFlags(0), type(0) {}

Image::~Image() { destroy(); }

HANDLE Image::load(HINSTANCE module, LPCSTR name, UINT imageType, int width, int height, UINT flags) {
    // Must come before type and loadFlags are overwritten, since they still describe the old
    // image.
    destroy();
    handle = LoadImageA(module, name, imageType, width, height, flags);
    type = imageType;
    loadFlags = flags;
    return handle;
}

HANDLE Image::loadIcon(HINSTANCE module, WORD id, int width, int height, UINT flags) {
    return load(module, MAKEINTRESOURCEA(id), IMAGE_ICON, width, height, flags);
}

HANDLE Image::loadIconFromFile(HINSTANCE module, const std::string& path, int width, int height, UINT flags) {
    return load(module, path.c_str(), IMAGE_ICON, width, height, flags | LR_LOADFROMFILE);
}

int Image::destroy() {
    if (!handle || (loadFlags & LR_SHARED)) return 0;
    // The system has a separate release call for each kind of image.
    switch (type) {
    case IMAGE_BITMAP: DeleteObject(handle); break;
    case IMAGE_ICON: DestroyIcon(static_cast<HICON>(handle)); break;
    case IMAGE_CURSOR: DestroyCursor(static_cast<HCURSOR>(handle)); break;
    default: break;
    }
    handle = nullptr;
    return 1;
}

HANDLE Image::getHandle() const { return handle; }

HICON Image::getIcon() const { return static_cast<HICON>(handle); }

UINT Image::getType() const { return type; }

HCURSOR Image::loadCursor(LPCSTR name, int width, int height, UINT flags) {
    // LR_SHARED is added whatever the caller passes, so the system keeps ownership.
    return static_cast<HCURSOR>(LoadImageA(nullptr, name, IMAGE_CURSOR, width, height, flags | LR_SHARED));
}

}  // namespace orva3::windows
