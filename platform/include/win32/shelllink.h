#pragma once
// Shell links of our Win32 stand-in: the COM calls they need and the
// shell-link object, which saves a freedesktop desktop entry (a ".desktop"
// file, UTF-8) where Win32 saves a ".lnk" file. The caller names the file;
// the system's callers give the Win32 link names with ".desktop" in place
// of ".lnk".
//
// What the entry holds:
// - a target that is an executable file (or is missing): Type=Application,
//   Exec with the target and the arguments, quoted by the desktop-entry
//   rules, Path with the working folder when there is one;
// - any other target (a document, a folder): Type=Link with its file: URL;
//   arguments and working folder have no place in such an entry;
// - Name: the link file's name without its extension; Comment: the
//   description; Icon: the icon file (the index is not used). The show
//   command and the hotkey have no counterpart and are kept only.
// Paths are Win32 paths ("C:\...", Shift_JIS); texts are Shift_JIS. A text
// that has no UTF-8 form, or a path no Linux form, is refused by its setter
// (E_INVALIDARG).
#include <win32/file.h>
#include <win32/shell.h>

typedef GUID CLSID;
typedef const CLSID& REFCLSID;
typedef const WCHAR* LPCOLESTR;
typedef WCHAR* LPOLESTR;

inline bool IsEqualGUID(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

#define CLSCTX_INPROC_SERVER 0x1
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0L))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154L))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110L))
#define E_POINTER (static_cast<HRESULT>(0x80004003L))
#define HRESULT_FROM_WIN32(code) \
    (static_cast<HRESULT>((code) == 0 ? 0 : ((static_cast<DWORD>(code) & 0xFFFF) | 0x80070000u)))

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

extern const IID IID_IUnknown;
extern const IID IID_IShellLinkA;
extern const IID IID_IPersistFile;
extern const CLSID CLSID_ShellLink;

// The shell-link object's own interface: what it opens and how.
struct IShellLinkA : IUnknown {
    virtual HRESULT SetPath(LPCSTR file) = 0;
    virtual HRESULT SetArguments(LPCSTR arguments) = 0;
    virtual HRESULT SetDescription(LPCSTR description) = 0;
    virtual HRESULT SetIconLocation(LPCSTR iconPath, int index) = 0;
    virtual HRESULT SetHotkey(WORD hotkey) = 0;
    virtual HRESULT SetWorkingDirectory(LPCSTR directory) = 0;
    virtual HRESULT SetShowCmd(int show) = 0;
    // The target in Win32 form, into file (size bytes with the terminator);
    // S_FALSE with an empty text when the object has none. data and flags
    // are not used.
    virtual HRESULT GetPath(LPSTR file, int size, WIN32_FIND_DATAA* data, DWORD flags) = 0;

protected:
    ~IShellLinkA() = default;
};

// Saving the object to a file. Save writes the entry to the UTF-16 path,
// replacing a file of that name; HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)
// when its folder does not exist or it has no Linux form, E_FAIL when the
// object has no target yet or the file cannot be written.
// Load reads the target of an entry Save wrote (other fields stay as they
// were): E_FAIL when the file cannot be read or names no target.
struct IPersistFile : IUnknown {
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
    virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;

protected:
    ~IPersistFile() = default;
};

// COM for the calling thread, counted: S_OK for the first call, S_FALSE for
// each further one; each needs its CoUninitialize.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
// Only CLSID_ShellLink can be made, in process, without an outer object.
// CO_E_NOTINITIALIZED when the thread has not initialised COM.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);
