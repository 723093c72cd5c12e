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

// ---- opening a document or address ----
// The verb "open" (or none) opens a file ("C:\..." path) or an address
// ("http:", "https:", "mailto:", "file:") with the desktop's program for it:
// xdg-open, started directly with the target as its one argument (never
// through a shell), when a display is there; headless says it on standard
// error and opens nothing. Answers a value above 32 when the request was
// handed on; SE_ERR_FNF (2) for a missing file, SE_ERR_PNF (3) for a path
// with no Linux form, SE_ERR_NOASSOC (31) for another verb or when xdg-open
// cannot be started. A relative file is taken in the directory when one is
// given; parameters are not used for documents.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int show);

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400
typedef struct _SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;  // the ShellExecuteA answer
    void* lpIDList;
    LPCSTR lpClass;
    HANDLE hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;  // never set
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;
// TRUE when hInstApp is above 32; the stand-in never shows error messages,
// so SEE_MASK_FLAG_NO_UI changes nothing.
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);

// ---- shell memory and item lists ----
typedef LONG HRESULT;
#define S_OK (static_cast<HRESULT>(0))
#define S_FALSE (static_cast<HRESULT>(1))
#define E_FAIL (static_cast<HRESULT>(0x80004005L))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057L))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000EL))
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002L))
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID, IID;
typedef const IID& REFIID;

// The shell's allocator (CoTaskMemAlloc memory). One object for the process:
// AddRef and Release only count.
struct IMalloc {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* Alloc(size_t size) = 0;
    virtual void* Realloc(void* block, size_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual size_t GetSize(void* block) = 0;
    virtual int DidAlloc(void* block) = 0;
    virtual void HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};
typedef IMalloc* LPMALLOC;
HRESULT SHGetMalloc(LPMALLOC* allocator);
void* CoTaskMemAlloc(size_t size);
void* CoTaskMemRealloc(void* block, size_t size);
void CoTaskMemFree(void* block);

// Item lists name a shell item: the computer's drives (a virtual folder with
// no file-system path) or a folder of the virtual drive. They are
// CoTaskMemAlloc blocks: free them with CoTaskMemFree, ILFree or the shell
// allocator.
typedef struct _SHITEMID {
    USHORT cb;
    BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
    SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef LPITEMIDLIST PIDLIST_ABSOLUTE;
typedef LPCITEMIDLIST PCIDLIST_ABSOLUTE;

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_DRIVES 0x0011
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_PROGRAM_FILES 0x0026
// CSIDL_DRIVES and the three file-system folders below have item lists
// here; others answer E_INVALIDARG. The folders follow the XDG rules for a
// user and are the system's folders for root (whether they exist or not):
//   CSIDL_PROGRAMS        user: $XDG_DATA_HOME/applications (XDG_DATA_HOME
//                         defaults to ~/.local/share); root: the first
//                         folder of $XDG_DATA_DIRS (default
//                         /usr/local/share) + /applications
//   CSIDL_PROGRAM_FILES   user: ~/.local/opt; root: /opt
//   CSIDL_COMMON_APPDATA  user: $XDG_DATA_HOME; root: /var/opt
// A variable that is empty or not an absolute path is taken as unset, as
// the XDG rules say.
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list);
// TRUE when the process runs as the system's administrator: root (effective
// user id 0), the same test by which the special folders above choose the
// system's folders. Root alone may bind ports below 1024 by default.
BOOL IsUserAnAdmin();
HRESULT SHGetFolderLocation(HWND owner, int folder, HANDLE token, DWORD reserved, LPITEMIDLIST* list);
// The "C:\..." path of a folder's item list into path (MAX_PATH bytes): a
// drive root keeps its backslash. FALSE (path emptied) for the drives folder
// and anything else without a file-system path.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
void ILFree(LPITEMIDLIST list);

// ---- the folder browser ----
typedef int(CALLBACK* BFFCALLBACK)(HWND browser, UINT message, LPARAM param, LPARAM data);
typedef struct _browseinfoA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPSTR pszDisplayName;  // MAX_PATH bytes: the chosen folder's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_RETURNFSANCESTORS 0x00000008
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200

// Callback messages (to lpfn) and messages to the browser window.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDA 3
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)

// Runs the browser as a modal window owned by hwndOwner: the callback gets
// BFFM_INITIALIZED, then BFFM_SELCHANGED for each selection. Answers the
// chosen folder's item list, null when cancelled. Headless answers cancel
// unless a test set a responder (win32/testing.h), and says what it showed on
// standard error.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info);
