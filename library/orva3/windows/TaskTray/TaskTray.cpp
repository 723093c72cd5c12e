/*
 * Puts one icon with a tip into the notification area and hides or brings back a window along with
 * it. set() only stores values; add, modify and remove each build a fresh record from them in
 * fill() and send it to the shell. The shown flag follows the shell's answers: it becomes 1 after
 * an accepted add and 0 after an accepted delete, and modify and remove do nothing while it is 0.
 * The owner window and the icon id name the icon to the shell, so they must not be changed by
 * set() while it is shown.
 */
#include "orva3/windows/TaskTray/TaskTray.h"

#include <cstring>

#include "orva3/UtilityString.h"
#include "orva3/windows/Image/Image.h"

namespace orva3::windows {

namespace {
// The 32-bit record size the shell checks.
constexpr DWORD notifyIconDataSize = 88;

// The longest head of the tip that fits the field with its terminating zero
// and never ends inside a double-byte character.
size_t tipLength(const std::string& tip, size_t field) {
    // One byte is kept for the terminating zero: a field of 64 gives a limit of 63. With 62 single
    // bytes followed by a double-byte character, 62 + 2 exceeds 63 and the length stays 62.
    const size_t limit = field - 1;
    size_t length = 0;
    while (length < tip.size()) {
        size_t step = UtilityString::isLeadByte(static_cast<unsigned char>(tip[length])) ? 2 : 1;
        // A lead byte at the very end has no second byte, so it counts as one; otherwise the
        // length would pass the end of the tip and the copy would read beyond it.
        if (length + step > tip.size()) step = 1;
        if (length + step > limit) break;
        length += step;
    }
    return length;
}
}  // namespace

TaskTray::TaskTray()
    : shown(0), window(nullptr), iconId(0), callbackMessage(0), image(nullptr) {}

TaskTray::~TaskTray() { remove(); }

void TaskTray::set(HWND owner, UINT id, Image* icon, UINT message, const std::string& text) {
    window = owner;
    iconId = id;
    image = icon;
    callbackMessage = message;
    tip = text;
}

void TaskTray::fill(NOTIFYICONDATAA& data, bool withTip) {
    // Clears the whole record, so without a tip the field is an empty string.
    std::memset(&data, 0, sizeof data);
    data.cbSize = notifyIconDataSize;
    data.hWnd = window;
    data.uID = iconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage;
    data.hIcon = image ? image->getIcon() : nullptr;
    if (withTip) {
        const size_t length = tipLength(tip, sizeof data.szTip);
        std::memcpy(data.szTip, tip.data(), length);
        data.szTip[length] = '\0';
    }
}

BOOL TaskTray::add() {
    NOTIFYICONDATAA data;
    fill(data, true);
    const BOOL answer = Shell_NotifyIconA(NIM_ADD, &data);
    if (answer == 1) shown = 1;
    return answer;
}

BOOL TaskTray::modify(Image* icon, const std::string& text) {
    // Checked before anything is stored, so a refused call leaves the image and tip of the next
    // add as they were.
    if (shown != 1) return 0;
    image = icon;
    tip = text;
    NOTIFYICONDATAA data;
    fill(data, true);
    return Shell_NotifyIconA(NIM_MODIFY, &data);
}

BOOL TaskTray::remove() {
    if (shown != 1) return 0;
    NOTIFYICONDATAA data;
    fill(data, false);
    const BOOL answer = Shell_NotifyIconA(NIM_DELETE, &data);
    // A refused delete leaves the flag at 1, so a later remove, or the destructor, tries again.
    if (answer == 1) shown = 0;
    return answer;
}

BOOL TaskTray::moveToTray(HWND target) {
    ShowWindow(target, SW_SHOWMINIMIZED);
    // With move, size and order all switched off, the zeros are ignored and the call only hides
    // the window.
    SetWindowPos(target, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    const BOOL answer = add();
    if (answer) return answer;
    // Never leave the program invisible without an icon.
    ShowWindow(target, SW_SHOW);
    ShowWindow(target, SW_RESTORE);
    SetForegroundWindow(target);
    return 0;
}

BOOL TaskTray::restoreFromTray(HWND target) {
    const BOOL answer = remove();
    // The window comes back only once the icon has gone; on any other answer it is left as it is.
    if (answer == 1) {
        ShowWindow(target, SW_SHOW);
        ShowWindow(target, SW_RESTORE);
        SetForegroundWindow(target);
    }
    return answer;
}

int TaskTray::isShown() const { return shown; }

}  // namespace orva3::windows
