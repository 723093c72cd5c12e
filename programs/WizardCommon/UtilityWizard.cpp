#include "UtilityWizard.h"

#include "orva3/windows/Procedure/UtilityWindow.h"

void UtilityWizard::drawBanner(HWND window, HDC dc, int x, int y, int width, int height) {
    HINSTANCE instance = orva3::UtilityWindow::getInstance(window);
    auto bitmap = static_cast<HBITMAP>(LoadImageA(instance, bannerBitmapName.c_str(), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    if (!bitmap) return;
    BITMAP size{};
    GetObjectA(bitmap, sizeof size, &size);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    StretchBlt(dc, x, y, width, height, memory, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
}
