#pragma once
// The records behind GDI handles. Nothing is drawn; a view reads these to
// mirror fonts and colours, tests read them to see what a program chose.
#include <memory>
#include <string>
#include <vector>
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

// What a window's own painting drew into its device contexts, for a view
// to show: blits of loaded bitmaps, filled rectangles and texts, in client
// pixels. BeginPaint starts the list anew; drawing through GetDC adds to it.
struct DrawOp {
    enum class Kind { Bitmap, Fill, Text } kind = Kind::Fill;
    RECT dest{};
    // Bitmap: the image's source (resource name or full path) and the part
    // of it that was drawn.
    std::string source;
    RECT sourceRect{};
    COLORREF colour = 0;      // fill colour, or text colour
    std::string text;         // Shift_JIS
    LOGFONTA font{};          // the text's font (height 0: the default)
    bool opaque = false;      // text drawn on its background colour
    COLORREF background = 0;  // the text's background when opaque
};
void startWindowDrawing(HWND window);
// False when the window has no drawing (and had none before this paint).
bool windowDrawingChanged(HWND window);
std::vector<DrawOp> windowDrawing(HWND window);
void forgetWindowDrawing(HWND window);
void recordBlit(HDC dest, int x, int y, int cx, int cy, HDC source, int sx, int sy, int scx, int scy);
void recordFill(HDC dc, const RECT& rect, COLORREF colour);
void recordText(HDC dc, int x, int y, const std::string& text);

}  // namespace win32::gdi
