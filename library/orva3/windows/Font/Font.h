#pragma once
// Owns one GDI font. A font the system refuses to delete (still selected
// somewhere) is kept, not forgotten.
#include <string>
#include <win32/gdi.h>
#include "orva3/Object.h"

namespace orva3::windows {

class Font : public orva3::Object {
public:
    Font();
    ~Font() override;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    HFONT createFont(int height, int width, int escapement, int orientation, int weight, int italic,
                     int underline, int strikeOut, int charSet, int outPrecision, int clipPrecision,
                     int quality, int pitchAndFamily, const std::string& faceName);
    // Note the order: escapement comes after underline.
    HFONT create(int height, const std::string& faceName, int weight, int italic, int underline,
                 int escapement, int strikeOut, int charSet, int outPrecision, int clipPrecision,
                 int quality, int pitchAndFamily);
    BOOL destroy();
    HFONT getHandle() const;

private:
    HFONT handle;
};

}  // namespace orva3::windows
