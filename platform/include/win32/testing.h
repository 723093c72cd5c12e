#pragma once
// Test driving of the window manager (for tests only). Programs never include
// this. Responders answer the dialogs that headless would otherwise answer
// with their defaults; user actions go through the same messages a control
// sends when a person uses it.
#include <functional>
#include <string>
#include <vector>
#include <win32/comctl.h>

namespace win32::testing {

// ---- responders (empty function: back to the headless default) ----
using MessageBoxResponder =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
void setMessageBoxResponder(MessageBoxResponder responder);

struct MenuItem {
    std::string text;
    UINT id = 0;
    UINT state = 0;  // MFS_* bits
    bool separator = false;
};
// Answers the chosen command id, 0 for no choice.
using MenuResponder = std::function<UINT(HWND owner, const std::vector<MenuItem>& items)>;
void setMenuResponder(MenuResponder responder);
std::vector<MenuItem> menuItems(HMENU menu);

// ---- tray ----
struct TrayIcon {
    HWND window = nullptr;
    UINT id = 0;
    UINT callbackMessage = 0;
    HICON icon = nullptr;
    std::string tip;
};
// Headless starts with a tray; a test can take it away to see NIM_ADD fail.
void setTrayAvailable(bool available);
std::vector<TrayIcon> trayIcons();
// Posts the icon's callback message as the shell does for a mouse event.
bool clickTrayIcon(HWND window, UINT id, UINT mouseMessage);

// ---- folder browser ----
// What SHBrowseForFolderA showed: the browser window (alive while a
// responder runs), title, flags, the selection the callback set, the status
// text and whether OK was enabled at the end.
struct FolderBrowserShown {
    HWND browser = nullptr;
    HWND owner = nullptr;
    std::string title;
    UINT flags = 0;
    std::string selection;
    std::string statusText;
    bool okEnabled = true;
};
// The answer "chooses" the computer's drives folder (no file-system path).
inline constexpr const char* drivesFolder = "::drives";
// Answers the chosen folder ("C:\..." or an absolute Linux path), empty to
// cancel, or drivesFolder. The browser then selects it (BFFM_SELCHANGED to
// the callback) and ends.
using FolderBrowserResponder = std::function<std::string(const FolderBrowserShown& shown)>;
void setFolderBrowserResponder(FolderBrowserResponder responder);
// The last run, as it stood when the browser ended.
FolderBrowserShown lastFolderBrowser();

// ---- other processes ----
// Puts this process's windows on the named desktop (see ORVA_DESKTOP in
// win32/user.h); empty: a desktop of its own. A child started with
// ORVA_DESKTOP set to the same name sees them, and the other way round.
void setDesktop(const std::string& name);

// ---- beeps ----
// How many times MessageBeep was called in this process.
unsigned beepCount();

// ---- clock for timers ----
// With the fake clock, timers fall due only when the test advances it.
void useFakeClock(bool fake);
void advanceClock(DWORD milliseconds);

// ---- finding windows ----
// Waits (at most timeoutMs) for a visible-or-not top-level window of the
// class (null: any) whose caption equals the text (null: any).
HWND waitForWindow(LPCSTR className, LPCSTR caption, DWORD timeoutMs = 10000);
// The first descendant of the class (null: any) with the text (null: any).
HWND findChild(HWND parent, LPCSTR className, LPCSTR text);
// A control by its id: the parent's own child with it, else the first
// descendant with it (a control on a dialog's tab page).
HWND findControl(HWND parent, int id);
std::vector<HWND> children(HWND parent);
std::string windowText(HWND hwnd);
std::string className(HWND hwnd);
// Runs what is pending for the calling thread (sent and posted messages, due
// timers, paint) without waiting; answers how many messages ran.
int pumpMessages();

// ---- user actions ----
void clickButton(HWND button);
// Types the Shift_JIS text as WM_KEYDOWN / WM_CHAR / WM_KEYUP per character.
void typeText(HWND edit, const std::string& text);
void selectComboItem(HWND combo, int index);
void clickListItem(HWND list, int row, int column);
void doubleClickListItem(HWND list, int row, int column);
void rightClickListItem(HWND list, int row, int column);
void clickListColumn(HWND list, int column);
void clickUpDown(HWND updown, int delta);
void selectTab(HWND tab, int index);

// ---- state a view mirrors ----
struct CellLook {
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
    bool customised = false;
};
// The colours chosen by the last custom-draw pass (made at WM_PAINT).
CellLook listCellLook(HWND list, int row, int column);
// The colours a control's parent chose (WM_CTLCOLOR*) at its last paint.
struct ControlColours {
    bool painted = false;
    COLORREF text = 0;
    COLORREF background = 0;
    HBRUSH brush = nullptr;
};
ControlColours controlColours(HWND control);
// The sheet's wizard buttons as last set (PSWIZB_* bits).
DWORD wizardButtons(HWND sheet);

}  // namespace win32::testing
