#pragma once
// Windows fonts on this desktop. A face the program names (Shift_JIS, such
// as "ＭＳ ゴシック") is looked up through fontconfig for Japanese text;
// when it is not installed, the Japanese family of the same kind takes its
// place: proportional for a proportional face ("ＭＳ Ｐゴシック": IPAPGothic),
// fixed for a fixed one ("ＭＳ ゴシック": IPAGothic).
// Heights stay in pixels: a negative height is the character (em) height,
// a positive one the cell height (ascent + descent), as in Win32.
#include <string>
#include <win32/gdi.h>

namespace win32::gtkview {

// The installed family that draws the face (UTF-8).
std::string familyForFace(const std::string& sjisFace);
// The em size in pixels of a font height of the family.
double pixelSize(const std::string& family, LONG height);
// CSS declarations (inside a rule) that give a widget the font.
std::string fontCss(const LOGFONTA& font);
// The font of a window without one of its own, and its face (Shift_JIS).
LOGFONTA defaultFont();
std::string defaultFontFace();
// The CSS declaration of the desktop's proportional face: the face of push
// buttons' captions and of entries whatever face the program chose, as on
// every button and entry of the desktop's own; size and weight stay.
std::string proportionalFace();

}  // namespace win32::gtkview
