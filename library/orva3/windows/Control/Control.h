#pragma once
// Base of every child-window control: creates the control's window in code
// (dialog templates are empty), subclasses it, and gives the owner one-call
// forwarding of notifications to the right control object.
//
// Owners offer a WM_NOTIFY, WM_COMMAND or colour request to reflectNotify,
// reflectCommand or reflectCtlColor*; each answers 0 (a null brush) when the
// notification is not from this control.
#include "orva3/windows/Component/Component.h"

namespace orva3::windows {

class Control : public Component {
public:
    // Stands for the class's default in the create operations' style and
    // base arguments.
    static constexpr DWORD DEFAULT_STYLE = 0xFFFFFFFF;

    Control();
    ~Control() override;

    // Creates the window with exactly the given styles and subclasses it.
    // Answers the window, null on failure (nothing is bound then).
    HWND create(HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                DWORD style, DWORD extendedStyle);

    int processDestroy() override;
    void attach(HWND existing) override;
    // The system window-class name of the control.
    virtual std::string getClassName() = 0;

    virtual int notifyOutOfMemory(NMHDR* header);
    virtual int notifyClick(NMHDR* header);
    virtual int notifyDoubleClick(NMHDR* header);
    virtual int notifyReturn(NMHDR* header);
    virtual int notifyRightClick(NMHDR* header);
    virtual int notifyRightDoubleClick(NMHDR* header);
    virtual int notifySetFocus(NMHDR* header);
    virtual int notifyKillFocus(NMHDR* header);
    virtual int notifyCustomDraw(NMHDR* header);
    virtual int notifyHover(NMHDR* header);
    virtual int notifyHitTest(NMHDR* header);
    virtual int notifyKeyDown(NMHDR* header);
    virtual int notifyReleasedCapture(NMHDR* header);
    virtual int notifySetCursor(NMHDR* header);
    virtual int notifyChar(NMHDR* header);
    virtual int notifyOther(NMHDR* header);
    virtual int notifyCommand(WORD id, WORD code, HWND sender);

    virtual int reflectNotify(NMHDR* header);
    virtual HBRUSH reflectCtlColorStatic(HWND control, HDC dc);
    virtual HBRUSH reflectCtlColorDialog(HWND control, HDC dc);
    virtual int reflectCommand(WORD id, WORD code, HWND sender);

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Replaces -1 by the class's default.
    static DWORD styleOr(DWORD value, DWORD fallback);
};

}  // namespace orva3::windows
