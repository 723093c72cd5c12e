/*
 * Fixes every font value but the height, which callers choose.
 */
#include "GothicFont.h"

HFONT GothicFont::create(orva3::windows::Font& font, int height)
{
    return font.create(height, "ＭＳ ゴシック", 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
}
