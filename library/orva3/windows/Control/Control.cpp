/*
 * Creates control windows, subclasses them and sorts the notifications their owner passes back.
 * Messages to the control itself go through windowProcedure to dispatch, as in Component. What the
 * control reports to its parent takes the other path: the owner calls a reflect method, which
 * checks the sender and calls the matching notify or process method for a derived class to
 * override.
 */
#include "orva3/windows/Control/Control.h"

#include <win32/comctl.h>

#include "orva3/windows/Procedure/UtilityWindow.h"

namespace orva3::windows {

Control::Control() = default;
Control::~Control() = default;

// Zero is a real value and not a request for the default: styleOr(0, x) gives 0.
DWORD Control::styleOr(DWORD value, DWORD fallback) { return value == DEFAULT_STYLE ? fallback : value; }

HWND Control::create(HWND parent, int controlId, const std::string& text, int x, int y, int width, int height,
                     DWORD style, DWORD extendedStyle) {
    // The virtual call picks the derived class's system window class, so one create serves all
    // controls.
    className = getClassName();
    instance = UtilityWindow::getInstance(parent);
    id = controlId;
    // For a child window the menu argument carries the control id, which comes back in WM_COMMAND.
    window = CreateWindowExA(extendedStyle, className.c_str(), text.c_str(), style, x, y, width, height, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), instance, this);
    // A system class has handled its creation messages by now, so the object sees only what
    // arrives from here on. A window whose class already names windowProcedure was bound at
    // WM_CREATE and is skipped, as saving that procedure as the previous one would make
    // defaultProcedure call itself without end.
    if (window && UtilityWindow::getWindowProcedure(window) != &Control::windowProcedure) {
        previousProcedure = UtilityWindow::getWindowProcedure(window);
        UtilityWindow::setUserData(window, reinterpret_cast<LONG_PTR>(this));
        UtilityWindow::setWindowProcedure(window, &Control::windowProcedure);
    }
    return window;
}

// The end of a control's window never ends a message loop.
int Control::processDestroy() { return 0; }

// Works like Component::attach but installs Control's procedure, which reads the stored address
// back as a Control*; the pointer type stored and the procedure installed have to match.
void Control::attach(HWND existing) {
    if (UtilityWindow::getWindowProcedure(existing) != &Control::windowProcedure) {
        previousProcedure = UtilityWindow::getWindowProcedure(existing);
        UtilityWindow::setUserData(existing, reinterpret_cast<LONG_PTR>(this));
        UtilityWindow::setWindowProcedure(existing, &Control::windowProcedure);
    }
    window = existing;
}

int Control::notifyOutOfMemory(NMHDR*) { return 0; }
int Control::notifyClick(NMHDR*) { return 0; }
int Control::notifyDoubleClick(NMHDR*) { return 0; }
int Control::notifyReturn(NMHDR*) { return 0; }
int Control::notifyRightClick(NMHDR*) { return 0; }
int Control::notifyRightDoubleClick(NMHDR*) { return 0; }
int Control::notifySetFocus(NMHDR*) { return 0; }
int Control::notifyKillFocus(NMHDR*) { return 0; }
int Control::notifyCustomDraw(NMHDR*) { return 0; }
int Control::notifyHover(NMHDR*) { return 0; }
int Control::notifyHitTest(NMHDR*) { return 0; }
int Control::notifyKeyDown(NMHDR*) { return 0; }
int Control::notifyReleasedCapture(NMHDR*) { return 0; }
int Control::notifySetCursor(NMHDR*) { return 0; }
int Control::notifyChar(NMHDR*) { return 0; }
int Control::notifyOther(NMHDR*) { return 0; }
int Control::notifyCommand(WORD, WORD, HWND) { return 0; }

int Control::reflectNotify(NMHDR* header) {
    // An owner can offer one notification to several controls in turn, and those that did not send
    // it answer 0. A handler may answer 0 too, so 0 does not prove that the sender was another
    // control.
    if (!header || !window || header->hwndFrom != window) return 0;
    switch (header->code) {
    case NM_OUTOFMEMORY: return notifyOutOfMemory(header);
    case NM_CLICK: return notifyClick(header);
    case NM_DBLCLK: return notifyDoubleClick(header);
    case NM_RETURN: return notifyReturn(header);
    case NM_RCLICK: return notifyRightClick(header);
    case NM_RDBLCLK: return notifyRightDoubleClick(header);
    case NM_SETFOCUS: return notifySetFocus(header);
    case NM_KILLFOCUS: return notifyKillFocus(header);
    case NM_CUSTOMDRAW: return notifyCustomDraw(header);
    case NM_HOVER: return notifyHover(header);
    case NM_NCHITTEST: return notifyHitTest(header);
    case NM_KEYDOWN: return notifyKeyDown(header);
    case NM_RELEASEDCAPTURE: return notifyReleasedCapture(header);
    case NM_SETCURSOR: return notifySetCursor(header);
    case NM_CHAR: return notifyChar(header);
    // Codes particular to one kind of control end up here. Their larger structures begin with the
    // NMHDR, so an override can cast the header once it has checked the code.
    default: return notifyOther(header);
    }
}

HBRUSH Control::reflectCtlColorStatic(HWND control, HDC dc) {
    if (!window || control != window) return nullptr;
    return processCtlColorStatic(control, dc);
}

HBRUSH Control::reflectCtlColorDialog(HWND control, HDC dc) {
    if (!window || control != window) return nullptr;
    return processCtlColor(control, dc);
}

int Control::reflectCommand(WORD commandId, WORD code, HWND sender) {
    // Menu and accelerator commands have a null sender; without the test of window, a control not
    // yet created would match them.
    if (!window || sender != window) return 0;
    return notifyCommand(commandId, code, sender);
}

LRESULT CALLBACK Control::windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* object = create ? static_cast<Control*>(create->lpCreateParams) : nullptr;
        if (!object) return DefWindowProcA(hwnd, message, wParam, lParam);
        UtilityWindow::setUserData(hwnd, reinterpret_cast<LONG_PTR>(object));
        return object->dispatch(hwnd, message, wParam, lParam);
    }
    auto* object = reinterpret_cast<Control*>(UtilityWindow::getUserData(hwnd));
    // Until WM_CREATE has stored the object, messages fall through to the default handling.
    if (!object) return DefWindowProcA(hwnd, message, wParam, lParam);
    return object->dispatch(hwnd, message, wParam, lParam);
}

}  // namespace orva3::windows
