/*
 * Routes window messages to virtual handlers and supplies the handlers' defaults. A message enters
 * at dispatch, which unpacks wParam and lParam into the arguments its handler takes and then
 * chooses between the handler's answer and defaultProcedure, which a derived class supplies. Apart
 * from the colour handlers, which answer a brush, the defaults answer "not handled", so an
 * override changes one message and leaves the rest alone. No state is kept here between messages.
 */
#include "orva3/windows/Procedure/Procedure.h"

namespace orva3::windows {

namespace {

// NULL_BRUSH paints nothing, so what lies behind the control stays. It is a stock object that
// needs no deleting, so the same handle can be answered for every request.
HBRUSH hollowBrush() { return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)); }

}  // namespace

Procedure::Procedure() = default;
Procedure::~Procedure() = default;

// Like the other defaults that return 0, this one makes dispatch pass the message on to
// defaultProcedure.
int Procedure::processCreate(HWND) { return 0; }
int Procedure::processPaint() { return 0; }
int Procedure::processCommand(WORD, WORD, HWND) { return 0; }
int Procedure::processSize(WPARAM, WORD, WORD) { return 0; }
int Procedure::processWindowPosChanging(WINDOWPOS*) { return 0; }

// SetBkColor sets the colour behind the characters, while the brush is for the rest of the
// control. The brush handle is not null, so dispatch returns it and the default does not run.
HBRUSH Procedure::processCtlColorStatic(HWND, HDC dc) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return hollowBrush();
}

HBRUSH Procedure::processCtlColorDialog(HWND, HDC dc) {
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return hollowBrush();
}

// The call is virtual, so a class that overrides only processCtlColorDialog changes this answer
// too.
HBRUSH Procedure::processCtlColor(HWND control, HDC dc) { return processCtlColorDialog(control, dc); }

int Procedure::processTimer(WPARAM, LPARAM) { return 0; }
int Procedure::processSysCommand(WPARAM, WORD, WORD) { return 0; }
int Procedure::processDrawItem(WPARAM, LPARAM) { return 0; }
int Procedure::processActivate(WORD, WORD, HWND) { return 0; }
int Procedure::processChar(WPARAM, LPARAM) { return 0; }
int Procedure::processClear() { return 0; }
int Procedure::processContextMenu(HWND, WORD, WORD) { return 0; }
int Procedure::processCopy() { return 0; }
int Procedure::processCut() { return 0; }
int Procedure::processDropFiles(WPARAM) { return 0; }
int Procedure::processKeyDown(WPARAM, LPARAM) { return 0; }
int Procedure::processKeyUp(WPARAM, LPARAM) { return 0; }
int Procedure::processLButtonDblClk(WPARAM, WORD, WORD) { return 0; }
int Procedure::processLButtonDown(WPARAM, WORD, WORD) { return 0; }
int Procedure::processLButtonUp(WPARAM, WORD, WORD) { return 0; }
int Procedure::processMButtonDblClk(WPARAM, WORD, WORD) { return 0; }
int Procedure::processMButtonDown(WPARAM, WORD, WORD) { return 0; }
int Procedure::processMButtonUp(WPARAM, WORD, WORD) { return 0; }
int Procedure::processRButtonDblClk(WPARAM, WORD, WORD) { return 0; }
int Procedure::processRButtonDown(WPARAM, WORD, WORD) { return 0; }
int Procedure::processRButtonUp(WPARAM, WORD, WORD) { return 0; }
int Procedure::processMouseMove(WPARAM, WORD, WORD) { return 0; }
int Procedure::processMenuSelect(WORD, WORD, HMENU) { return 0; }
int Procedure::processMove(WORD, WORD) { return 0; }
int Procedure::processNotify(NMHDR*) { return 0; }
int Procedure::processClose(HWND) { return 0; }
int Procedure::processDestroy() { return 0; }
int Procedure::processMeasureItem(WPARAM, LPARAM) { return 0; }
int Procedure::processSetFocus(HWND) { return 0; }
int Procedure::processKillFocus(HWND) { return 0; }
int Procedure::processSetCursor(HWND, WORD, WORD) { return 0; }
int Procedure::processVScroll(HWND, WORD, WORD) { return 0; }
int Procedure::processHScroll(HWND, WORD, WORD) { return 0; }
int Procedure::processGetMinMaxInfo(MINMAXINFO*) { return 0; }
// 0 would be a real answer here, telling the system that the session must not end. With -1 an
// object without an opinion leaves the decision to defaultProcedure.
int Procedure::processQueryEndSession(WPARAM, LPARAM) { return -1; }
int Procedure::processEndSession(WPARAM, LPARAM) { return 0; }
int Procedure::processPaste() { return 0; }
int Procedure::processUndo() { return 0; }
int Procedure::processInitMenu(HMENU) { return 0; }
int Procedure::processInitDialog() { return 0; }
int Procedure::processQuit() { return 0; }
int Procedure::processEraseBkgnd(HDC) { return 0; }
int Procedure::processMouseLeave() { return 0; }
int Procedure::processPowerBroadcast(WPARAM, LPARAM) { return 0; }
int Procedure::processOtherMessage(UINT, WPARAM, LPARAM) { return 0; }

// The cases unpack and store; the choice between answer and default is made once, after the
// switch, except for WM_QUERYENDSESSION, which returns from inside its case. A new handler needs a
// case here as well, or its message goes on arriving at processOtherMessage.
LRESULT Procedure::dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    const HWND lWindow = reinterpret_cast<HWND>(lParam);
    const HWND wWindow = reinterpret_cast<HWND>(wParam);
    switch (message) {
    case WM_CREATE: result = processCreate(window); break;
    case WM_PAINT: result = processPaint(); break;
    // The id is the low half of wParam and the notification code the high half: 0x030003ED gives
    // id 1005 and code 768. For a menu choice lParam is 0, so the control is null.
    case WM_COMMAND: result = processCommand(LOWORD(wParam), HIWORD(wParam), lWindow); break;
    case WM_SIZE: result = processSize(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_WINDOWPOSCHANGING: result = processWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); break;
    case WM_CTLCOLORSTATIC:
        result = reinterpret_cast<LRESULT>(processCtlColorStatic(lWindow, reinterpret_cast<HDC>(wParam)));
        break;
    case WM_TIMER: result = processTimer(wParam, lParam); break;
    // The command is passed whole. The system uses its low four bits itself, so a handler masks
    // with 0xFFF0 before comparing it with an SC_ value.
    case WM_SYSCOMMAND: result = processSysCommand(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_DRAWITEM: result = processDrawItem(wParam, lParam); break;
    case WM_ACTIVATE: result = processActivate(LOWORD(wParam), HIWORD(wParam), lWindow); break;
    case WM_CHAR: result = processChar(wParam, lParam); break;
    case WM_CLEAR: result = processClear(); break;
    // Screen coordinates arrive as unsigned words: the -1 sent for both when the keyboard asks for
    // the menu reaches the handler as 65535.
    case WM_CONTEXTMENU: result = processContextMenu(wWindow, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_COPY: result = processCopy(); break;
    case WM_CUT: result = processCut(); break;
    case WM_DROPFILES: result = processDropFiles(wParam); break;
    case WM_KEYDOWN: result = processKeyDown(wParam, lParam); break;
    case WM_KEYUP: result = processKeyUp(wParam, lParam); break;
    case WM_LBUTTONDBLCLK: result = processLButtonDblClk(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    // Client coordinates can be negative while the mouse is captured; a handler sees -5 as 65531
    // and has to cast it to short.
    case WM_LBUTTONDOWN: result = processLButtonDown(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_LBUTTONUP: result = processLButtonUp(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_MBUTTONDBLCLK: result = processMButtonDblClk(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_MBUTTONDOWN: result = processMButtonDown(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_MBUTTONUP: result = processMButtonUp(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_RBUTTONDBLCLK: result = processRButtonDblClk(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_RBUTTONDOWN: result = processRButtonDown(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_RBUTTONUP: result = processRButtonUp(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_MOUSEMOVE: result = processMouseMove(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_MENUSELECT:
        result = processMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        break;
    case WM_MOVE: result = processMove(LOWORD(lParam), HIWORD(lParam)); break;
    case WM_NOTIFY: result = processNotify(reinterpret_cast<NMHDR*>(lParam)); break;
    case WM_CLOSE: result = processClose(window); break;
    case WM_DESTROY: result = processDestroy(); break;
    case WM_MEASUREITEM: result = processMeasureItem(wParam, lParam); break;
    case WM_SETFOCUS: result = processSetFocus(wWindow); break;
    case WM_KILLFOCUS: result = processKillFocus(wWindow); break;
    case WM_SETCURSOR: result = processSetCursor(wWindow, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_VSCROLL: result = processVScroll(lWindow, LOWORD(wParam), HIWORD(wParam)); break;
    case WM_HSCROLL: result = processHScroll(lWindow, LOWORD(wParam), HIWORD(wParam)); break;
    case WM_GETMINMAXINFO: result = processGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); break;
    case WM_QUERYENDSESSION: {
        int answer = processQueryEndSession(wParam, lParam);
        if (answer == -1) return defaultProcedure(window, message, wParam, lParam);
        // Returned from here because the test after the switch would take an answer of 0 for "not
        // handled".
        return answer;
    }
    case WM_ENDSESSION: result = processEndSession(wParam, lParam); break;
    case WM_PASTE: result = processPaste(); break;
    case WM_UNDO: result = processUndo(); break;
    case WM_INITMENU: result = processInitMenu(reinterpret_cast<HMENU>(wParam)); break;
    case WM_INITDIALOG: result = processInitDialog(); break;
    case WM_QUIT: result = processQuit(); break;
    case WM_ERASEBKGND: result = processEraseBkgnd(reinterpret_cast<HDC>(wParam)); break;
    case WM_MOUSELEAVE: result = processMouseLeave(); break;
    case WM_POWERBROADCAST: result = processPowerBroadcast(wParam, lParam); break;
    default: result = processOtherMessage(message, wParam, lParam); break;
    }
    // A handler that wants to keep the default from running must answer something other than 0,
    // even when the message's result does not matter to it.
    if (result == 0) return defaultProcedure(window, message, wParam, lParam);
    return result;
}

}  // namespace orva3::windows
