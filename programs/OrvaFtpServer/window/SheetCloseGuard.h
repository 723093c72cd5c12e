#pragma once
// Holds the settings window open when the administrator answers No to the
// exit question. A property sheet decides to close on Cancel, its close box
// or WM_CLOSE before its pages hear of it (they only get the reset
// notification once it is closing), so the question is asked here, in a
// subclass of the sheet's window, before the sheet sees the request.
//
// Threads: user-interface thread only.
#include <functional>

#include <win32/comctl.h>

class SheetCloseGuard {
public:
    // Answers whether the window may close.
    using Question = std::function<bool()>;

    SheetCloseGuard();
    ~SheetCloseGuard();
    SheetCloseGuard(const SheetCloseGuard&) = delete;
    SheetCloseGuard& operator=(const SheetCloseGuard&) = delete;

    // Subclasses the sheet; every close request asks first.
    void attach(HWND sheet, Question question);
    // Gives the sheet its own procedure back (also done when it is destroyed).
    void detach();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // WM_CLOSE, the Cancel command (its button, Escape) and the Cancel press.
    bool isCloseRequest(UINT message, WPARAM wParam, LPARAM lParam) const;

    HWND sheet;
    WNDPROC previous;
    Question question;
};
