#pragma once
// A window run by a system window class (edit box, button, list view),
// subclassed so that the object sees its messages first; what the object
// leaves unhandled goes on to the procedure the window had before.
// The object does not own its window: child windows die with their dialog
// or page, which always ends before its member objects are destroyed.
#include <string>
#include "orva3/windows/Procedure/Procedure.h"

namespace orva3::windows {

class Font;

class Component : public Procedure {
public:
    Component();
    ~Component() override;

    HWND getHwnd() const;
    int getTextLength();
    // Empty when the text cannot be read.
    std::string getText();
    LRESULT setText(const std::string& text);
    // Answers whether the window was disabled before.
    bool enable(bool flag);
    void setFont(Font& font, bool redraw);
    HWND getParent();

    // Binds the object to an existing window and subclasses it (once).
    virtual void attach(HWND existing);

    // The window's own procedure when subclassed, else DefWindowProc.
    LRESULT defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Ends the message loop that owns the window. Controls answer 0 instead.
    int processDestroy() override;

    static LRESULT CALLBACK componentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    HWND window;
    HINSTANCE instance;
    std::string className;
    int id;
    WNDPROC previousProcedure;
};

}  // namespace orva3::windows
