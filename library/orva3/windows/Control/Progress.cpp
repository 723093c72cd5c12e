/*
 * Wraps a progress bar whose range, step and advance are plain messages to its window. create has
 * to come first, then range and step, then the repeated stepIt calls.
 */
#include "orva3/windows/Control/Progress.h"

#include <win32/comctl.h>

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = PROGRESS_CLASSA;
    return name;
}
}  // namespace

Progress::Progress() = default;
Progress::~Progress() = default;

HWND Progress::create(HWND parent, int controlId, int x, int y, int width, int height, DWORD style, DWORD base,
                      DWORD extendedStyle) {
    return Control::create(parent, controlId, "", x, y, width, height,
                           styleOr(style, PBS_SMOOTH) | styleOr(base, WS_CHILD | WS_VISIBLE), extendedStyle);
}

LRESULT Progress::setRange(int low, int high) {
    if (!window) return 0;
    // Packs both bounds into one value: 0 and 300 give 0x012C0000. The masks keep a negative low
    // bound from spilling into the high word, and a bound of 70000 arrives as 4464.
    const auto lParam = static_cast<LPARAM>((static_cast<DWORD>(low) & 0xFFFF) | ((static_cast<DWORD>(high) & 0xFFFF) << 16));
    return SendMessageA(window, PBM_SETRANGE, 0, lParam);
}

LRESULT Progress::setStep(int step) {
    if (!window) return 0;
    return SendMessageA(window, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}

LRESULT Progress::stepIt() {
    if (!window) return 0;
    return SendMessageA(window, PBM_STEPIT, 0, 0);
}

std::string Progress::getClassName() { return windowClass(); }

}  // namespace orva3::windows
