/*
 * Filters input to an edit control along two paths. A typed character is judged in processChar
 * against the text left once the selection is gone, while a paste is judged in processPaste on the
 * whole text it would produce. Both answer 1 to swallow the input with a beep and 0 to let it
 * through. processKeyDown must have set keyDown before processChar accepts anything, and both
 * paths read mode on each call.
 */
#include "orva3/windows/Control/EditBoxNumber.h"

#include <algorithm>

#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/windows/ClipBoard/ClipBoard.h"

namespace orva3::windows {

namespace {
const std::string& windowClass() {
    static const std::string name = "EDIT";
    return name;
}
constexpr int integerMode = 1;
constexpr int plainNumber = 4;

bool isDigit(WPARAM c) { return c >= '0' && c <= '9'; }

// Backspace, and the copy, paste and other editing control characters;
// select-all (1), cut (24) and undo (26) too, so that a number box takes
// the keys every text box takes.
bool isEditingKey(WPARAM c) {
    return c == 8 || c == 3 || c == 4 || c == 16 || c == 20 || c == 22 || c == 1 || c == 24 || c == 26;
}

bool holds(const std::string& text, const char* searched) { return UtilityString::find(text, searched) >= 0; }
}  // namespace

EditBoxNumber::EditBoxNumber() : keyDown(false), mode(0) {}
EditBoxNumber::~EditBoxNumber() = default;

HWND EditBoxNumber::create(HWND parent, int controlId, int number, int x, int y, int width, int height, DWORD style,
                           DWORD base, DWORD extendedStyle) {
    return EditBox::create(parent, controlId, UtilityNumber::longToString(number, plainNumber), x, y, width, height,
                           style, base, extendedStyle);
}

int EditBoxNumber::processChar(WPARAM code, LPARAM) {
    if (!keyDown) return 1;
    std::string text = getText();
    const int start = getSelectionStart();
    const int end = getSelectionEnd();
    // What typing would leave before inserting.
    if (start != end && start >= 0 && end > start && static_cast<size_t>(start) <= text.size()) {
        // Clamps the end to the text length; "12.5" with 2 to 4 selected leaves "12", so a new
        // point is accepted.
        const size_t to = std::min(text.size(), static_cast<size_t>(end));
        text.erase(static_cast<size_t>(start), to - static_cast<size_t>(start));
    }
    bool acceptable = isDigit(code) || isEditingKey(code);
    // Only the remaining text is searched, so a minus may replace a selected one; its position is
    // tested below.
    if (code == '-') acceptable = !holds(text, "-");
    // In integer mode the point keeps the refusal it got from the digit and editing key test.
    if (code == '.' && mode != integerMode) acceptable = !holds(text, ".");
    if (!acceptable || (code == '-' && start != 0)) {
        MessageBeep(MB_OK);
        return 1;
    }
    return 0;
}

int EditBoxNumber::processKeyDown(WPARAM, LPARAM) {
    keyDown = true;
    return 0;
}

int EditBoxNumber::processKeyUp(WPARAM, LPARAM) {
    keyDown = false;
    return 0;
}

int EditBoxNumber::processPaste() {
    ClipBoard clipBoard(window);
    const std::string pasted = clipBoard.getTextValue();
    const std::string text = getText();
    // The selection is forced into 0 <= start <= end <= size, because substr throws when its
    // position lies beyond the text.
    size_t start = static_cast<size_t>(std::max(0, getSelectionStart()));
    size_t end = static_cast<size_t>(std::max(0, getSelectionEnd()));
    start = std::min(start, text.size());
    end = std::min(std::max(end, start), text.size());
    const std::string result = text.substr(0, start) + pasted + text.substr(end);
    // The future text is judged, not the pasted piece: "1.5" over the 5 of "+5" gives "+1.5", a
    // decimal but no integer.
    const bool passes = mode == integerMode ? UtilityNumber::isInteger(result) : UtilityNumber::isDecimal(result);
    if (passes) return 0;
    MessageBeep(MB_OK);
    return 1;
}

std::string EditBoxNumber::getClassName() { return windowClass(); }

}  // namespace orva3::windows
