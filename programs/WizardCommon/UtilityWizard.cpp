/*
 * Draws a page's banner, shortens a list for a finish page and greys Cancel; the functions keep no
 * state between calls and work from their arguments, the banner also from the bitmap name the
 * program defines.
 */
#include "UtilityWizard.h"

#include "orva3/UtilityFormat.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

namespace {
constexpr std::size_t LISTED_LINES = 8;
}  // namespace

void UtilityWizard::drawBanner(HWND window, HDC dc, int x, int y, int width, int height) {
    HINSTANCE instance = orva3::UtilityWindow::getInstance(window);
    auto bitmap = static_cast<HBITMAP>(LoadImageA(instance, bannerBitmapName.c_str(), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    if (!bitmap) return;
    BITMAP size{};
    GetObjectA(bitmap, sizeof size, &size);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    StretchBlt(dc, x, y, width, height, memory, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
    // The old bitmap goes back first, since GDI does not delete a bitmap that is still selected
    // into a device context.
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

std::string UtilityWizard::listLines(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < LISTED_LINES; ++i) text += "\r\n・" + items[i];
    // Ten items give eight lines and "（ほか2件）"; eight give no count, and none give an empty text.
    if (items.size() > LISTED_LINES)
        text += orva3::UtilityFormat::format("\r\n（ほか%d件）", static_cast<int>(items.size() - LISTED_LINES));
    return text;
}

void UtilityWizard::disableCancel(HWND page) {
    if (HWND cancel = GetDlgItem(GetParent(page), IDCANCEL)) EnableWindow(cancel, FALSE);
}
