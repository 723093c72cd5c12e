/*
 * Creates a static text control and splits its notification codes into separate overridable
 * handlers. notifyCommand does the splitting, and its answer is that of the handler it picked.
 */
#include "orva3/windows/Control/Label.h"

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "STATIC";
    return name;
}
}  // namespace

Label::Label() = default;
Label::~Label() = default;

HWND Label::create(HWND parent, int controlId, const std::string& text, int x, int y, int width, int height,
                   DWORD style, DWORD base, DWORD extendedStyle) {
    return Control::create(parent, controlId, text, x, y, width, height,
                           styleOr(style, SS_NOTIFY) | styleOr(base, WS_CHILD | WS_VISIBLE), extendedStyle);
}

std::string Label::getClassName() { return windowClass(); }

int Label::notifyCommand(WORD commandId, WORD code, HWND sender) {
    // The window test matters on its own: without it a null sender would match a label that has no
    // window yet.
    if (!window || sender != window) return 0;
    switch (code) {
    case STN_CLICKED: return notifyClicked(commandId, code, sender);
    case STN_DBLCLK: return notifyDoubleClicked(commandId, code, sender);
    case STN_ENABLE: return notifyEnable(commandId, code, sender);
    case STN_DISABLE: return notifyDisable(commandId, code, sender);
    default: return 0;
    }
}

// The four default handlers ignore the event and answer 0, the same as for an unknown code; a
// derived class overrides those it needs.
int Label::notifyClicked(WORD, WORD, HWND) { return 0; }
int Label::notifyDoubleClicked(WORD, WORD, HWND) { return 0; }
int Label::notifyEnable(WORD, WORD, HWND) { return 0; }
int Label::notifyDisable(WORD, WORD, HWND) { return 0; }

}  // namespace orva3::windows
