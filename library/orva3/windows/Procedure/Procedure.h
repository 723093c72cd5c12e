#pragma once
// Turns the messages of one window into calls of virtual handlers, one per
// message. A handler answers 0 when it did not handle the message: the
// family's defaultProcedure then runs (the subclassed window's own procedure
// for controls, the dialog manager for dialogs and pages). Any other answer
// is the message's result. WM_QUERYENDSESSION is the exception: there -1
// means "not handled", so a handler can answer 0 to it.
#include <win32/comctl.h>
#include <win32/gdi.h>
#include "orva3/Object.h"

namespace orva3::windows {

class Procedure : public orva3::Object {
public:
    Procedure();
    ~Procedure() override;

    virtual int processCreate(HWND window);
    virtual int processPaint();
    virtual int processCommand(WORD id, WORD code, HWND control);
    virtual int processSize(WPARAM type, WORD width, WORD height);
    virtual int processWindowPosChanging(WINDOWPOS* position);
    // Window colour behind the text, hollow brush.
    virtual HBRUSH processCtlColorStatic(HWND control, HDC dc);
    // Not dispatched: reached through Control::reflectCtlColorDialog when an
    // owner forwards its colour request. Button-face colour, hollow brush.
    virtual HBRUSH processCtlColorDialog(HWND control, HDC dc);
    // Second name of the same slot; its default answers processCtlColorDialog.
    virtual HBRUSH processCtlColor(HWND control, HDC dc);
    virtual int processTimer(WPARAM timerId, LPARAM callback);
    virtual int processSysCommand(WPARAM command, WORD x, WORD y);
    virtual int processDrawItem(WPARAM id, LPARAM drawRecord);
    virtual int processActivate(WORD state, WORD minimized, HWND other);
    virtual int processChar(WPARAM code, LPARAM keyData);
    virtual int processClear();
    virtual int processContextMenu(HWND window, WORD x, WORD y);
    virtual int processCopy();
    virtual int processCut();
    virtual int processDropFiles(WPARAM drop);
    virtual int processKeyDown(WPARAM key, LPARAM keyData);
    virtual int processKeyUp(WPARAM key, LPARAM keyData);
    virtual int processLButtonDblClk(WPARAM keys, WORD x, WORD y);
    virtual int processLButtonDown(WPARAM keys, WORD x, WORD y);
    virtual int processLButtonUp(WPARAM keys, WORD x, WORD y);
    virtual int processMButtonDblClk(WPARAM keys, WORD x, WORD y);
    virtual int processMButtonDown(WPARAM keys, WORD x, WORD y);
    virtual int processMButtonUp(WPARAM keys, WORD x, WORD y);
    virtual int processRButtonDblClk(WPARAM keys, WORD x, WORD y);
    virtual int processRButtonDown(WPARAM keys, WORD x, WORD y);
    virtual int processRButtonUp(WPARAM keys, WORD x, WORD y);
    virtual int processMouseMove(WPARAM keys, WORD x, WORD y);
    virtual int processMenuSelect(WORD item, WORD flags, HMENU menu);
    virtual int processMove(WORD x, WORD y);
    virtual int processNotify(NMHDR* header);
    virtual int processClose(HWND window);
    virtual int processDestroy();
    virtual int processMeasureItem(WPARAM id, LPARAM measureRecord);
    virtual int processSetFocus(HWND previous);
    virtual int processKillFocus(HWND next);
    virtual int processSetCursor(HWND window, WORD hitTest, WORD mouseMessage);
    virtual int processVScroll(HWND scrollBar, WORD request, WORD position);
    virtual int processHScroll(HWND scrollBar, WORD request, WORD position);
    virtual int processGetMinMaxInfo(MINMAXINFO* limits);
    // -1 by default: not handled.
    virtual int processQueryEndSession(WPARAM wParam, LPARAM lParam);
    virtual int processEndSession(WPARAM wParam, LPARAM lParam);
    virtual int processPaste();
    virtual int processUndo();
    virtual int processInitMenu(HMENU menu);
    virtual int processInitDialog();
    virtual int processQuit();
    virtual int processEraseBkgnd(HDC dc);
    virtual int processMouseLeave();
    virtual int processPowerBroadcast(WPARAM event, LPARAM data);
    // Every message without a handler of its own (WM_USER + n, registered
    // messages, a tray icon's callback message).
    virtual int processOtherMessage(UINT message, WPARAM wParam, LPARAM lParam);

    virtual LRESULT defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The single entry through which every procedure of the toolkit hands a
    // message to its object.
    LRESULT dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace orva3::windows
