#pragma once
// The library's file-dialog object. In this system it holds two texts and
// shows nothing.
#include <string>
#include <win32/user.h>
#include "orva3/Object.h"

namespace orva3::windows {

class FileDialog : public orva3::Object {
public:
    FileDialog();
    ~FileDialog() override;
    virtual UINT_PTR hookProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    std::string fileName;
    std::string filter;
};

}  // namespace orva3::windows
