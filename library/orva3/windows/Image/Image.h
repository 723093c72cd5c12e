#pragma once
// Owns one icon, bitmap or cursor. Images loaded with LR_SHARED belong to
// the system and are never released here.
#include <string>
#include <win32/gdi.h>
#include "orva3/Object.h"

namespace orva3::windows {

class Image : public orva3::Object {
public:
    Image();
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // name: a resource name, a file path (with LR_LOADFROMFILE) or an
    // integer resource made with MAKEINTRESOURCEA.
    HANDLE load(HINSTANCE module, LPCSTR name, UINT type, int width, int height, UINT flags);
    HANDLE loadIcon(HINSTANCE module, WORD id, int width, int height, UINT flags);
    HANDLE loadIconFromFile(HINSTANCE module, const std::string& path, int width, int height, UINT flags);
    // 1 when a held, unshared image was released; 0 otherwise.
    int destroy();
    HANDLE getHandle() const;
    HICON getIcon() const;
    UINT getType() const;
    // A shared system cursor; the caller does not release it.
    static HCURSOR loadCursor(LPCSTR name, int width, int height, UINT flags);

private:
    HANDLE handle;
    UINT loadFlags;
    UINT type;
};

}  // namespace orva3::windows
