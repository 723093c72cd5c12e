#pragma once
// The font of every page and dialog of the settings window: "ＭＳ ゴシック"
// in the Shift_JIS character set at a pixel height, every other value 0.
#include "orva3/windows/Font/Font.h"

namespace GothicFont {

constexpr int HEADING = 14;  // page headings, the password dialog's texts
constexpr int NORMAL = 12;   // buttons, dialog controls

// Creates (or re-creates) the GDI font of the object.
HFONT create(orva3::windows::Font& font, int height);

}  // namespace GothicFont
