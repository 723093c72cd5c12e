/*
 * Creates push buttons and reads or sets their check state through button messages. Both create
 * operations only settle the styles and leave the window and its subclassing to Control::create,
 * which asks getClassName for the system class.
 */
#include "orva3/windows/Control/Button.h"

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "BUTTON";
    return name;
}
}  // namespace

Button::Button() = default;
Button::~Button() = default;

HWND Button::create(HWND parent, int controlId, const std::string& text, int x, int y, int width, int height,
                    DWORD style, DWORD base, DWORD extendedStyle) {
    // The two halves default separately: giving only a style keeps WS_CHILD | WS_VISIBLE, while
    // giving a base replaces both of those flags.
    return Control::create(parent, controlId, text, x, y, width, height,
                           styleOr(style, BS_PUSHBUTTON) | styleOr(base, WS_CHILD | WS_VISIBLE), extendedStyle);
}

HWND Button::createDefault(HWND parent, int controlId, const std::string& text, int x, int y, int width,
                           int height, DWORD style, DWORD base, DWORD extendedStyle) {
    return Control::create(parent, controlId, text, x, y, width, height,
                           styleOr(style, BS_DEFPUSHBUTTON) | styleOr(base, WS_CHILD | WS_VISIBLE), extendedStyle);
}

int Button::getCheck() {
    // Without a window the message answers 0, which equals BST_UNCHECKED, so the result is 0 and
    // not -1.
    switch (SendMessageA(window, BM_GETCHECK, 0, 0)) {
    case BST_CHECKED: return 1;
    case BST_UNCHECKED: return 0;
    default: return -1;
    }
}

// Any value other than 0 checks the box: no caller passes another one.
void Button::setCheck(int check) { SendMessageA(window, BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0); }

std::string Button::getClassName() { return windowClass(); }

}  // namespace orva3::windows
