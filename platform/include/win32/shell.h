#pragma once
// The shell parts of our Win32 stand-in that the window manager carries: the
// notification-area (tray) icon and opening a document or address.
#include <win32/user.h>

typedef struct _NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[64];
} NOTIFYICONDATAA, *PNOTIFYICONDATAA;

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

// NIM_ADD fails when no tray is there (and when the icon is already there);
// NIM_MODIFY and NIM_DELETE fail for an icon that is not there. Mouse events
// on an icon reach its window as the callback message, wParam the icon id and
// lParam the mouse message.
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);

// Answers a value above 32 on success. Headless records the request and says
// it on standard error; nothing is opened.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int show);
