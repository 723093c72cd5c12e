/*
 * Copies the clipboard's text while the clipboard is open and its block locked; readText and
 * getTextValue both go through getText, and getTextValue drops the result, so its caller cannot
 * tell a failure from an empty text.
 */
#include "orva3/windows/ClipBoard/ClipBoard.h"

#include <cstring>
#include <win32/handle.h>

namespace orva3::windows {

ClipBoard::ClipBoard(HWND window) : owner(window) {}

ClipBoard::~ClipBoard() = default;

bool ClipBoard::getText(std::string& text) {
    if (!OpenClipboard(owner)) return false;
    // The handle stays the clipboard's, so it is unlocked below but not freed.
    HANDLE data = IsClipboardFormatAvailable(CF_TEXT) ? GetClipboardData(CF_TEXT) : nullptr;
    const char* bytes = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (!bytes) {
        CloseClipboard();
        return false;
    }
    // Bounded by the block: a text without its zero never reads past it.
    text.assign(bytes, strnlen(bytes, GlobalSize(data)));
    GlobalUnlock(data);
    CloseClipboard();
    return true;
}

bool ClipBoard::readText(std::string& text) { return getText(text); }

std::string ClipBoard::getTextValue() {
    std::string text;
    getText(text);
    return text;
}

}  // namespace orva3::windows
