#pragma once
// The records behind GDI handles. Nothing is drawn; a view reads these to
// mirror fonts and colours, tests read them to see what a program chose.
#include <memory>
#include <string>
#include <win32/gdi.h>

namespace win32::gdi {

enum class Kind { Font, Brush, Bitmap, Icon, Cursor, DeviceContext, Pen };

struct Object {
    Kind kind = Kind::Brush;
    bool stock = false;
    bool shared = false;  // LR_SHARED images are never released
    LOGFONTA font{};
    COLORREF colour = 0;
    int width = 0;
    int height = 0;
    std::string source;  // the resource name or file an image came from
    // Device contexts.
    HWND window = nullptr;
    COLORREF textColour = 0;
    COLORREF backColour = 0xFFFFFF;
    int backMode = OPAQUE;
    HGDIOBJ selectedFont = nullptr;
    HGDIOBJ selectedBitmap = nullptr;
    HGDIOBJ selectedBrush = nullptr;
};

HANDLE add(std::shared_ptr<Object> object);
std::shared_ptr<Object> get(HANDLE handle);
bool remove(HANDLE handle, Kind kind);

}  // namespace win32::gdi
