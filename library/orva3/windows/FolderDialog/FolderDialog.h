#pragma once
// The shell's folder browser rooted at the computer's drives, opened on a
// given folder, showing the selected path as status text while the user
// browses (with BIF_STATUSTEXT).
#include <string>
#include <win32/shell.h>
#include "orva3/Object.h"

namespace orva3::windows {

class FolderDialog : public orva3::Object {
public:
    FolderDialog();
    ~FolderDialog() override;
    FolderDialog(const FolderDialog&) = delete;
    FolderDialog& operator=(const FolderDialog&) = delete;

    // path: the initial selection in (at most 779 bytes are taken), the
    // chosen folder out ("C:\..."; a drive root keeps its backslash). 1 when
    // a folder with a file-system path was chosen; otherwise 0 and path empty.
    int doModal(HWND owner, std::string& path, UINT flags);
    virtual int browseCallback(HWND browser, UINT message, LPARAM param, LPARAM data);
    static int CALLBACK browseProcedure(HWND browser, UINT message, LPARAM param, LPARAM data);

protected:
    std::string title;
    std::string path;
    BROWSEINFOA browseInfo;
};

}  // namespace orva3::windows
