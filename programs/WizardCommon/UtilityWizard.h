#pragma once
// Helpers of the wizard programs' pages.
//
// Both wizards rely on drawBanner from their pages' WM_PAINT handlers: the
// program's banner bitmap stretched over the given rectangle (610 x 65 at
// the top of every page). Each program defines bannerBitmapName, the name
// of its own bitmap resource, as a program-wide text built at start-up
// ("IDI_IST_BPM_TOP" in the setup wizard, "IDI_UST_BPM_TOP" in the removal
// wizard) and registers the bitmap with its other resources.
#include <string>
#include <win32/gdi.h>

class UtilityWizard {
public:
    UtilityWizard() = delete;

    // Defined by each wizard program.
    static std::string bannerBitmapName;

    // Loads the bitmap anew from the window's module and draws it stretched
    // into (x, y, width, height) of dc; draws nothing when it cannot be
    // loaded.
    static void drawBanner(HWND window, HDC dc, int x, int y, int width, int height);
};
