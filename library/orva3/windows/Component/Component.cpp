/*
 * Ties an object to a window by storing the object's address in the window's user data and putting
 * a shared static procedure in front of the window's own. That procedure looks the object up and
 * hands it the message through dispatch, while defaultProcedure passes messages on to the saved
 * procedure. The text, font and enabling calls are messages or system calls on the handle, so they
 * need a window bound first.
 */
#include "orva3/windows/Component/Component.h"

#include <new>
#include <vector>

#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

namespace orva3::windows {

Component::Component()
    : window(nullptr), instance(nullptr), id(0), previousProcedure(nullptr) {}

Component::~Component() = default;

HWND Component::getHwnd() const { return window; }

int Component::getTextLength() { return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)); }

std::string Component::getText() {
    int length = getTextLength();
    if (length < 0) length = 0;
    std::vector<char> buffer;
    try {
        // One byte more than the reported length, for the terminator WM_GETTEXT writes: a length
        // of 4 gives a buffer of 5.
        buffer.assign(static_cast<size_t>(length) + 1, '\0');
    } catch (const std::bad_alloc&) {
        return std::string();
    }
    LRESULT copied = SendMessageA(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    if (copied < 0) copied = 0;
    // Keeps the count inside the buffer and leaves out the terminator: with 5 bytes, at most 4
    // become text.
    if (static_cast<size_t>(copied) >= buffer.size()) copied = static_cast<LRESULT>(buffer.size() - 1);
    return std::string(buffer.data(), static_cast<size_t>(copied));
}

LRESULT Component::setText(const std::string& text) {
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool Component::enable(bool flag) { return EnableWindow(window, flag ? TRUE : FALSE) != FALSE; }

void Component::setFont(Font& font, bool redraw) {
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font.getHandle()), redraw ? TRUE : FALSE);
}

HWND Component::getParent() { return UtilityWindow::getParentWindow(window); }

void Component::attach(HWND existing) {
    if (UtilityWindow::getWindowProcedure(existing) != &Component::componentProcedure) {
        previousProcedure = UtilityWindow::getWindowProcedure(existing);
        // The address goes in before the procedure is swapped, so the first message through
        // componentProcedure already finds its object.
        UtilityWindow::setUserData(existing, reinterpret_cast<LONG_PTR>(this));
        UtilityWindow::setWindowProcedure(existing, &Component::componentProcedure);
    }
    window = existing;
}

LRESULT Component::defaultProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // CallWindowProcA is needed because a saved WNDPROC may be a special handle rather than a
    // callable address.
    if (previousProcedure) return CallWindowProcA(previousProcedure, hwnd, message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int Component::processDestroy() {
    PostQuitMessage(0);
    return 0;
}

LRESULT CALLBACK Component::componentProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // A void pointer keeps no type, so the creator must have passed exactly a Component*.
        auto* object = create ? static_cast<Component*>(create->lpCreateParams) : nullptr;
        if (!object) return DefWindowProcA(hwnd, message, wParam, lParam);
        UtilityWindow::setUserData(hwnd, reinterpret_cast<LONG_PTR>(object));
        return object->dispatch(hwnd, message, wParam, lParam);
    }
    auto* object = reinterpret_cast<Component*>(UtilityWindow::getUserData(hwnd));
    // Messages sent ahead of WM_CREATE, such as WM_NCCREATE, arrive before any object is stored
    // and get the default handling.
    if (!object) return DefWindowProcA(hwnd, message, wParam, lParam);
    return object->dispatch(hwnd, message, wParam, lParam);
}

}  // namespace orva3::windows
