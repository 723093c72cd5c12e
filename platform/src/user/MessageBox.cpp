// MessageBoxA: answered by a test's responder, else by the view (headless:
// the default button, said on standard error).
#include "Responders.h"
#include "View.h"
#include "WindowManager.h"

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::string t = (text && !IS_INTRESOURCE(text)) ? text : "";
    std::string c = (caption && !IS_INTRESOURCE(caption)) ? caption : "エラー";
    if (auto responder = win32::user::messageBoxResponder()) return responder(owner, t, c, type);
    return win32::user::view().messageBox(owner, t, c, type);
}
