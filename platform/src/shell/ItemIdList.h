#pragma once
// Our item lists: one item naming either the computer's drives or a folder
// of the virtual drive by its "C:\..." path, then the zero terminator. They
// live in shell-allocator memory like any item list.
#include <string>
#include <win32/shell.h>

namespace win32::shell {

LPITEMIDLIST makeDrivesList();
// The path as it is (Shift_JIS, "C:\..." form); null when out of memory.
LPITEMIDLIST makeFolderList(const std::string& path);
enum class ItemKind { None, Drives, Folder };
// What a list names; path is set for a folder.
ItemKind readList(LPCITEMIDLIST list, std::string& path);

}  // namespace win32::shell
