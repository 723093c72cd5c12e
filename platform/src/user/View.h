#pragma once
// What a view does for the core: it mirrors window state and answers the
// modal things that need a person (message boxes, popup menus). The core
// never waits on a view for anything else.
#include <exception>
#include <string>
#include <vector>
#include <win32/user.h>

namespace win32::user {

struct MenuChoiceItem {
    std::string text;
    UINT id = 0;
    UINT state = 0;
    bool separator = false;
};

class View {
public:
    virtual ~View() = default;
    // A window's state changed (created, text, style, position, control
    // state); the view reads what it needs through the API.
    virtual void changed(HWND) {}
    virtual void destroyed(HWND) {}
    // Answers the pressed button (IDOK...).
    virtual int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
    // Answers the chosen command id, 0 for none.
    virtual UINT trackMenu(HWND owner, const std::vector<MenuChoiceItem>& items, int x, int y) = 0;
    virtual bool hasTray() = 0;
    virtual void trayChanged() {}
    virtual bool openDocument(const std::string& verb, const std::string& file) = 0;
};

// A view catches an exception of a window procedure at the edge of its
// toolkit's C callbacks and hands it here; the next message fetch of the
// thread (GetMessage, PeekMessage, a modal loop) rethrows it, so that the
// program's own guard around its loop sees it.
void deferException(std::exception_ptr error);

// The view in use: headless when ORVA_HEADLESS=1 or no display is there (the
// GTK view is not part of this build yet, so always headless for now).
View& view();
View& headlessView();
void setHeadlessTray(bool available);

}  // namespace win32::user
