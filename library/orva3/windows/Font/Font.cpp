/*
 * Creates GDI fonts from explicit attributes and holds one at a time in a member handle. The short
 * creation call fills in width and orientation and passes the rest to the full one, which gives up
 * the held font before asking the system for another. The destructor goes through the same release
 * path.
 */
#include "orva3/windows/Font/Font.h"

namespace orva3::windows {

Font::Font() : handle(nullptr) {}

Font::~Font() { destroy(); }

HFONT Font::createFont(int height, int width, int escapement, int orientation, int weight, int italic,
                       int underline, int strikeOut, int charSet, int outPrecision, int clipPrecision, int quality,
                       int pitchAndFamily, const std::string& faceName) {
    // A handle returned by an earlier call may be dead from here on, so callers fetch the new one.
    destroy();
    handle = CreateFontA(height, width, escapement, orientation, weight, static_cast<DWORD>(italic),
                         static_cast<DWORD>(underline), static_cast<DWORD>(strikeOut), static_cast<DWORD>(charSet),
                         static_cast<DWORD>(outPrecision), static_cast<DWORD>(clipPrecision),
                         static_cast<DWORD>(quality), static_cast<DWORD>(pitchAndFamily), faceName.c_str());
    return handle;
}

HFONT Font::create(int height, const std::string& faceName, int weight, int italic, int underline, int escapement,
                   int strikeOut, int charSet, int outPrecision, int clipPrecision, int quality,
                   int pitchAndFamily) {
    // Width 0 lets the system pick a width that suits the height.
    return createFont(height, 0, escapement, 0, weight, italic, underline, strikeOut, charSet, outPrecision,
                      clipPrecision, quality, pitchAndFamily, faceName);
}

BOOL Font::destroy() {
    if (!handle) return 0;
    const BOOL deleted = DeleteObject(handle);
    // A refused deletion keeps the handle: the font may still be selected.
    if (deleted == 1) handle = nullptr;
    return deleted;
}

HFONT Font::getHandle() const { return handle; }

}  // namespace orva3::windows
