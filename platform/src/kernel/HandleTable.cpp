// The table of open kernel handles, CloseHandle, and global memory blocks.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <new>
#include <unordered_map>
#include <win32/handle.h>

namespace win32 {

namespace {

struct Table {
    // Looking up is what every call on a handle does, from every thread at
    // once; only registering and closing change the table.
    std::shared_mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<HandleObject>> objects;
    // Handle values count up in steps of 4 from here and are never reused, so
    // a stale handle can never name a newer object.
    std::uintptr_t next = 0x1000;
};

Table& table() {
    static Table* instance = new Table;  // never destroyed: handles may close during exit
    return *instance;
}

}  // namespace

HANDLE registerHandle(std::shared_ptr<HandleObject> object) {
    if (!object) return nullptr;
    Table& t = table();
    std::unique_lock<std::shared_mutex> guard(t.lock);
    std::uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<HandleObject> findHandle(HANDLE handle, HandleKind kind) {
    Table& t = table();
    std::shared_lock<std::shared_mutex> guard(t.lock);
    auto found = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == t.objects.end() || found->second->kind() != kind) return nullptr;
    return found->second;
}

std::shared_ptr<HandleObject> takeHandle(HANDLE handle, HandleKind kind) {
    Table& t = table();
    std::unique_lock<std::shared_mutex> guard(t.lock);
    auto found = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == t.objects.end() || found->second->kind() != kind) return nullptr;
    std::shared_ptr<HandleObject> object = std::move(found->second);
    t.objects.erase(found);
    return object;
}

HandleKind handleKind(HANDLE handle) {
    Table& t = table();
    std::shared_lock<std::shared_mutex> guard(t.lock);
    auto found = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == t.objects.end() ? static_cast<HandleKind>(0) : found->second->kind();
}

}  // namespace win32

BOOL CloseHandle(HANDLE hObject) {
    win32::HandleKind kind = win32::handleKind(hObject);
    if (kind == static_cast<win32::HandleKind>(0) || kind == win32::HandleKind::Find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::shared_ptr<win32::HandleObject> object = win32::takeHandle(hObject, kind);
    if (!object) {  // closed by another thread meanwhile
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return object->close();
}

// A global block carries its size in front of the caller's bytes.
namespace {
constexpr std::size_t kBlockHeader = alignof(std::max_align_t) > sizeof(std::size_t)
                                         ? alignof(std::max_align_t)
                                         : sizeof(std::size_t);

unsigned char* blockStart(HGLOBAL hMem) { return static_cast<unsigned char*>(hMem) - kBlockHeader; }
}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, std::size_t dwBytes) {
    if (dwBytes > static_cast<std::size_t>(-1) - kBlockHeader) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    unsigned char* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + dwBytes));
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(block, &dwBytes, sizeof dwBytes);
    if ((uFlags & GMEM_ZEROINIT) != 0) std::memset(block + kBlockHeader, 0, dwBytes);
    return block + kBlockHeader;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (hMem != nullptr) std::free(blockStart(hMem));
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL hMem) {
    if (hMem == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
}

BOOL GlobalUnlock(HGLOBAL) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;  // no lock count left, as Win32 answers for the last unlock
}

std::size_t GlobalSize(HGLOBAL hMem) {
    if (hMem == nullptr) return 0;
    std::size_t size;
    std::memcpy(&size, blockStart(hMem), sizeof size);
    return size;
}
