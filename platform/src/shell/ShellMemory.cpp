// The shell's allocator and our item lists. Blocks carry their size in
// front, so that the allocator can answer GetSize.
#include <cstdlib>
#include <cstring>
#include <win32/path.h>

#include "ItemIdList.h"
#include "ShellFolders.h"

namespace {

// Allocates shell memory with a hidden size header and builds item lists in it that name either
// the drives folder or one folder path. The CoTaskMem functions do the work, and both the shared
// allocator object and ILFree pass through to them, so a block from one route can be freed by
// another. SHGetSpecialFolderLocation encodes a folder into a list with makeList, and
// SHGetPathFromIDListA decodes it with readList; those two must agree on the byte layout.
constexpr size_t header = alignof(std::max_align_t);
constexpr char magic[4] = {'O', 'R', 'V', 'A'};

// The block must be a pointer that CoTaskMemAlloc or CoTaskMemRealloc returned; for another
// pointer the bytes in front are not a header.
unsigned char* start(void* block) { return static_cast<unsigned char*>(block) - header; }

size_t sizeOf(void* block) {
    size_t size;
    std::memcpy(&size, start(block), sizeof size);
    return size;
}

class ShellAllocator final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        if (!object) return E_INVALIDARG;
        *object = this;
        return S_OK;
    }
    // The counts are fixed because the one allocator object is shared and never deleted, so a
    // Release too many does no harm.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void* Alloc(size_t size) override { return CoTaskMemAlloc(size); }
    void* Realloc(void* block, size_t size) override { return CoTaskMemRealloc(block, size); }
    void Free(void* block) override { CoTaskMemFree(block); }
    size_t GetSize(void* block) override { return block ? sizeOf(block) : static_cast<size_t>(-1); }
    int DidAlloc(void*) override { return -1; }
    void HeapMinimize() override {}
};

LPITEMIDLIST makeList(char kind, const std::string& path) {
    // For "C:\tmp" the item is 2 + 4 + 1 + 6 = 13 bytes: its length, the tag, the kind and the
    // path without a terminating zero. Two zero bytes follow as the end of the list, which makes
    // 15 allocated.
    size_t itemSize = sizeof(USHORT) + sizeof magic + 1 + path.size();
    // The length field has 16 bits, so a path over 65528 bytes would wrap it.
    if (itemSize > 0xFFFF) return nullptr;
    auto* bytes = static_cast<unsigned char*>(CoTaskMemAlloc(itemSize + sizeof(USHORT)));
    if (!bytes) return nullptr;
    USHORT cb = static_cast<USHORT>(itemSize);
    std::memcpy(bytes, &cb, sizeof cb);
    std::memcpy(bytes + sizeof cb, magic, sizeof magic);
    bytes[sizeof cb + sizeof magic] = static_cast<unsigned char>(kind);
    std::memcpy(bytes + sizeof cb + sizeof magic + 1, path.data(), path.size());
    std::memset(bytes + itemSize, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

}  // namespace

void* CoTaskMemAlloc(size_t size) {
    // Without this check header + size could wrap round and yield a block far smaller than asked
    // for.
    if (size > static_cast<size_t>(-1) - header) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(header + size));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    return block + header;
}

void* CoTaskMemRealloc(void* block, size_t size) {
    if (!block) return CoTaskMemAlloc(size);
    if (size > static_cast<size_t>(-1) - header) return nullptr;
    // The header moves along with the contents and is then given the new size. If realloc fails,
    // the old block stays valid and still belongs to the caller. Size 0 keeps a block, as the
    // header is still requested.
    auto* moved = static_cast<unsigned char*>(std::realloc(start(block), header + size));
    if (!moved) return nullptr;
    std::memcpy(moved, &size, sizeof size);
    return moved + header;
}

void CoTaskMemFree(void* block) {
    if (block) std::free(start(block));
}

HRESULT SHGetMalloc(LPMALLOC* allocator) {
    if (!allocator) return E_INVALIDARG;
    static ShellAllocator* shared = new ShellAllocator;
    *allocator = shared;
    return S_OK;
}

void ILFree(LPITEMIDLIST list) { CoTaskMemFree(list); }

namespace win32::shell {

LPITEMIDLIST makeDrivesList() { return makeList('D', std::string()); }
LPITEMIDLIST makeFolderList(const std::string& path) { return makeList('F', path); }

ItemKind readList(LPCITEMIDLIST list, std::string& path) {
    if (!list) return ItemKind::None;
    const auto* bytes = reinterpret_cast<const unsigned char*>(list);
    USHORT cb;
    std::memcpy(&cb, bytes, sizeof cb);
    size_t fixed = sizeof cb + sizeof magic + 1;
    // The length is tested first, so that an empty list, whose length is 0, is not read beyond its
    // terminator.
    if (cb < fixed || std::memcmp(bytes + sizeof cb, magic, sizeof magic) != 0) return ItemKind::None;
    char kind = static_cast<char>(bytes[sizeof cb + sizeof magic]);
    if (kind == 'D') return ItemKind::Drives;
    if (kind != 'F') return ItemKind::None;
    // The path has no terminating zero; its length is what remains of the item, so 13 - 7 = 6
    // bytes for "C:\tmp".
    path.assign(reinterpret_cast<const char*>(bytes + fixed), cb - fixed);
    return ItemKind::Folder;
}

}  // namespace win32::shell

HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* list) {
    if (!list) return E_INVALIDARG;
    *list = nullptr;
    // The drives folder has no Linux path, so it is answered before specialFolder would turn it
    // down.
    if (folder == CSIDL_DRIVES) {
        *list = win32::shell::makeDrivesList();
        return *list ? S_OK : E_OUTOFMEMORY;
    }
    std::string path;
    std::string linuxPath = win32::shell::specialFolder(folder);
    if (linuxPath.empty() || !win32::fromLinuxPath(linuxPath, path)) return E_INVALIDARG;
    *list = win32::shell::makeFolderList(path);
    return *list ? S_OK : E_OUTOFMEMORY;
}

HRESULT SHGetFolderLocation(HWND owner, int folder, HANDLE, DWORD, LPITEMIDLIST* list) {
    return SHGetSpecialFolderLocation(owner, folder, list);
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
    if (!path) return FALSE;
    path[0] = 0;
    std::string folder;
    if (win32::shell::readList(list, folder) != win32::shell::ItemKind::Folder) return FALSE;
    // The caller's buffer must hold MAX_PATH bytes. A path of exactly MAX_PATH bytes is refused,
    // since its terminating zero would not fit.
    if (folder.empty() || folder.size() >= MAX_PATH) return FALSE;
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return TRUE;
}
