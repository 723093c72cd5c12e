#pragma once
// Kernel handles of our Win32 stand-in and the one CloseHandle for all kinds.
//
// A HANDLE is a number handed out by the table below, never a raw pointer:
// a stale or forged handle is found missing instead of being dereferenced.
// Each kind of kernel object (file, directory scan, thread, mutex, process...)
// derives from win32::HandleObject and overrides close() with what ending
// that object needs; CloseHandle takes the handle out of the table and calls
// close(). The object itself lives on while another thread still holds the
// shared_ptr that findHandle gave it, so a call running on one thread never
// sees its object freed by CloseHandle on another.
#include <memory>
#include <win32/types.h>

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

namespace win32 {

// Kinds of handle. Areas add their own numbers here as they need one.
enum class HandleKind : int {
    File = 1,     // CreateFileA
    Find = 2,     // FindFirstFileA; closed by FindClose, not CloseHandle
    Thread = 3,   // CreateThread
    Mutex = 4,    // CreateMutexA
    Process = 5,  // CreateProcessA, OpenProcess
    Event = 6,
    ProcessThread = 7,  // the main thread of a process CreateProcessA started
    Other = 100,
};

class HandleObject {
public:
    explicit HandleObject(HandleKind kind) : kind_(kind) {}
    virtual ~HandleObject() = default;
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;

    HandleKind kind() const { return kind_; }

    // Runs once, when CloseHandle (or FindClose) takes the handle out of the
    // table. FALSE with SetLastError to report a failure; the handle is gone
    // either way, as on Win32.
    virtual BOOL close() { return TRUE; }

private:
    HandleKind kind_;
};

// Enters an object into the table and answers its new handle: never null,
// never INVALID_HANDLE_VALUE, never a value handed out before.
HANDLE registerHandle(std::shared_ptr<HandleObject> object);

// The live object behind a handle when it is of the given kind; null otherwise.
std::shared_ptr<HandleObject> findHandle(HANDLE handle, HandleKind kind);

template <class T>
std::shared_ptr<T> findHandleAs(HANDLE handle, HandleKind kind) {
    return std::static_pointer_cast<T>(findHandle(handle, kind));
}

// Takes the handle out of the table if it is of the given kind and answers its
// object (close() not yet called), or null. CloseHandle and FindClose use it.
std::shared_ptr<HandleObject> takeHandle(HANDLE handle, HandleKind kind);

// The kind of a live handle, or 0 cast to HandleKind when there is none.
HandleKind handleKind(HANDLE handle);

}  // namespace win32

// Closes a handle of any kind except a directory scan (FindClose ends those).
// FALSE and ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE hObject);

// Global memory blocks (GMEM_FIXED: the handle is the block's address).
// GMEM_MOVEABLE blocks are fixed as well; GlobalLock answers the address.
typedef HANDLE HGLOBAL;
inline constexpr UINT GMEM_FIXED = 0x0;
inline constexpr UINT GMEM_MOVEABLE = 0x2;
inline constexpr UINT GMEM_ZEROINIT = 0x40;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
// Null with ERROR_NOT_ENOUGH_MEMORY when no memory is left.
HGLOBAL GlobalAlloc(UINT uFlags, std::size_t dwBytes);
// Null on success, the block itself on failure (as Win32); null is accepted.
HGLOBAL GlobalFree(HGLOBAL hMem);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
std::size_t GlobalSize(HGLOBAL hMem);
