/*
 * Adds no work to construction or destruction and answers 0 to each hook message.
 */
#include "orva3/windows/FolderDialog/FileDialog.h"

namespace orva3::windows {

FileDialog::FileDialog() = default;
FileDialog::~FileDialog() = default;

UINT_PTR FileDialog::hookProcedure(HWND, UINT, WPARAM, LPARAM) { return 0; }

}  // namespace orva3::windows
