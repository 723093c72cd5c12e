/*
 * Creates a static control for an already loaded image and then gives it the image's handle. The
 * image must be loaded before create, because its type decides the control's style.
 */
#include "orva3/windows/Control/Picture.h"

#include "orva3/windows/Image/Image.h"

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "STATIC";
    return name;
}
}  // namespace

Picture::Picture() = default;
Picture::~Picture() = default;

HWND Picture::create(HWND parent, int controlId, Image& image, int x, int y, int width, int height, DWORD style,
                     DWORD base, DWORD extendedStyle) {
    DWORD own = styleOr(style, SS_NOTIFY);
    // A static control takes an image only with the style of that kind; other types add no style
    // here.
    if (image.getType() == IMAGE_ICON) own |= SS_ICON;
    if (image.getType() == IMAGE_BITMAP) own |= SS_BITMAP;
    HWND created = Control::create(parent, controlId, "", x, y, width, height,
                                   own | styleOr(base, WS_CHILD | WS_VISIBLE), extendedStyle);
    // Only the handle is passed, so the image behind it must not be destroyed while the control
    // shows it.
    if (created)
        SendMessageA(created, STM_SETIMAGE, image.getType(), reinterpret_cast<LPARAM>(image.getHandle()));
    return created;
}

std::string Picture::getClassName() { return windowClass(); }

}  // namespace orva3::windows
