#pragma once
// A static control showing an icon or a bitmap.
#include "orva3/windows/Control/Control.h"

namespace orva3::windows {

class Image;

class Picture : public Control {
public:
    Picture();
    ~Picture() override;
    // style -1: SS_NOTIFY; SS_ICON or SS_BITMAP is added by the image's type.
    HWND create(HWND parent, int id, Image& image, int x, int y, int width, int height,
                DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    std::string getClassName() override;
};

}  // namespace orva3::windows
