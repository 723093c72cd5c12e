#include "Fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Text.h"

namespace win32::gtkview {

namespace {

std::mutex& cacheMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// True when the font of the pattern covers Japanese.
bool coversJapanese(FcPattern* font) {
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch || !langs) return false;
    return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

// The first of the families (in order) that fontconfig has and that
// covers Japanese; empty when none does.
std::string matchFamily(const std::vector<std::string>& families) {
    FcPattern* pattern = FcPatternCreate();
    for (const std::string& family : families)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    std::string answer;
    if (found) {
        FcChar8* name = nullptr;
        if (coversJapanese(found) && FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch && name)
            answer = reinterpret_cast<const char*>(name);
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return answer;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// What a Windows face stands for: Gothic (sans-serif) or Mincho (serif),
// and proportional ("ＭＳ Ｐゴシック", "MS UI Gothic") or fixed ("ＭＳ
// ゴシック"). A Windows machine draws each with its own font; here the
// Japanese family of the same kind takes its place, so that texts laid out
// for the proportional face fit where it is named. The Japanese names are
// matched on the Shift_JIS bytes, the Latin ones on the lower-cased UTF-8.
std::vector<std::string> familiesFor(const std::string& sjisFace) {
    std::string utf8 = toUtf8(sjisFace), latin;
    for (char c : utf8) latin += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    bool serif = contains(sjisFace, "明朝") || contains(latin, "mincho");
    bool fixed = contains(sjisFace, "ＭＳ ゴシック") || contains(sjisFace, "ＭＳ 明朝") || contains(latin, "ms gothic") ||
                 contains(latin, "ms mincho") || contains(latin, "courier") || contains(latin, "terminal") ||
                 contains(latin, "fixedsys") || contains(latin, "mono");
    if (serif) return fixed ? std::vector<std::string>{utf8, "IPAMincho", "serif"}
                            : std::vector<std::string>{utf8, "IPAPMincho", "serif"};
    return fixed ? std::vector<std::string>{utf8, "IPAGothic", "monospace"}
                 : std::vector<std::string>{utf8, "IPAPGothic", "sans-serif"};
}

}  // namespace

std::string familyForFace(const std::string& sjisFace) {
    std::lock_guard lock(cacheMutex());
    static auto* cache = new std::map<std::string, std::string>;
    auto it = cache->find(sjisFace);
    if (it != cache->end()) return it->second;
    // A face installed here draws itself; a Windows face fontconfig does
    // not know gets the Japanese family of its kind.
    std::string family = matchFamily(familiesFor(sjisFace));
    if (family.empty()) family = matchFamily({"sans-serif"});
    if (family.empty()) family = "sans-serif";
    (*cache)[sjisFace] = family;
    return family;
}

double pixelSize(const std::string& family, LONG height) {
    if (height == 0) return 12;
    if (height < 0) return static_cast<double>(-height);
    // Cell height: scale by the family's ascent + descent per em.
    static auto* ratios = new std::map<std::string, double>;
    double ratio = 1.0;
    {
        std::lock_guard lock(cacheMutex());
        auto it = ratios->find(family);
        if (it != ratios->end()) {
            ratio = it->second;
        } else {
            PangoFontMap* map = pango_cairo_font_map_get_default();
            PangoContext* context = pango_font_map_create_context(map);
            PangoFontDescription* d = pango_font_description_from_string(family.c_str());
            pango_font_description_set_absolute_size(d, 1000 * PANGO_SCALE);
            PangoFontMetrics* m = pango_context_get_metrics(context, d, pango_language_from_string("ja"));
            double cell = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / double(PANGO_SCALE);
            if (cell > 0) ratio = cell / 1000.0;
            pango_font_metrics_unref(m);
            pango_font_description_free(d);
            g_object_unref(context);
            (*ratios)[family] = ratio;
        }
    }
    return std::max(1.0, std::round(height / ratio));
}

std::string fontCss(const LOGFONTA& font) {
    std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
    std::string family = familyForFace(face);
    std::string css = "font-family: \"" + family + "\"; ";
    css += "font-size: " + std::to_string(static_cast<int>(pixelSize(family, font.lfHeight))) + "px; ";
    css += font.lfWeight >= 600 ? "font-weight: bold; " : "font-weight: normal; ";
    css += font.lfItalic ? "font-style: italic; " : "font-style: normal; ";
    if (font.lfUnderline) css += "text-decoration-line: underline; ";
    return css;
}

std::string defaultFontFace() { return "ＭＳ Ｐゴシック"; }

std::string proportionalFace() { return "font-family: \"" + familyForFace(defaultFontFace()) + "\"; "; }

LOGFONTA defaultFont() {
    LOGFONTA f{};
    f.lfHeight = -12;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = SHIFTJIS_CHARSET;
    std::strncpy(f.lfFaceName, defaultFontFace().c_str(), LF_FACESIZE - 1);
    return f;
}

}  // namespace win32::gtkview
