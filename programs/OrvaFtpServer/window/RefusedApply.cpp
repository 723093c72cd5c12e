#include "RefusedApply.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "../services/ProgramGlobals.h"

namespace {

const char* const ERROR_SUFFIX = "　エラー";
// The caption's end, and a unit in parentheses before it ("(KB)：").
const std::string COLON = "：";
const std::string NAMED = "には";

// A caption's name: "ファイルサイズ(KB)：" -> "ファイルサイズ".
std::string nameOf(std::string caption)
{
    if (caption.size() >= COLON.size() && caption.compare(caption.size() - COLON.size(), COLON.size(), COLON) == 0)
        caption.resize(caption.size() - COLON.size());
    if (!caption.empty() && caption.back() == ')') {
        const std::size_t open = caption.rfind('(');
        if (open != std::string::npos && open > 0) caption.resize(open);
    }
    return caption;
}

std::string textOf(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool isClass(HWND window, const char* name)
{
    char found[64] = {};
    GetClassNameA(window, found, sizeof found);
    return std::string(found) == name;
}

}  // namespace

HWND refusedField(HWND page, const std::string& message)
{
    // The subject is what stands before "には" ("暗黙のFTPSのポートには..."):
    // the caption it ends with names the field ("ポート"); a caption named
    // before it says which line, where two captions read alike
    // ("セキュリティログの旧ファイル数": the security log's line).
    const std::string subject = message.substr(0, message.find(NAMED));
    struct Named {
        HWND caption;
        std::size_t at, end;
        LONG middle;  // of its line, on the screen
    };
    std::vector<HWND> children;
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    std::vector<Named> named;
    std::size_t last = 0;
    for (HWND child : children) {
        if (!isClass(child, "STATIC")) continue;
        const std::string name = nameOf(textOf(child));
        const std::size_t at = name.empty() ? std::string::npos : subject.find(name);
        if (at == std::string::npos) continue;
        RECT r{};
        GetWindowRect(child, &r);
        named.push_back(Named{child, at, at + name.size(), (r.top + r.bottom) / 2});
        last = std::max(last, at + name.size());
    }
    const Named* chosen = nullptr;
    LONG distance = 0;
    for (const Named& candidate : named) {
        if (candidate.end != last) continue;
        LONG nearest = 0;
        bool qualified = false;
        for (const Named& before : named) {
            if (before.end > candidate.at) continue;
            const LONG d = std::abs(before.middle - candidate.middle);
            if (!qualified || d < nearest) nearest = d;
            qualified = true;
        }
        if (chosen == nullptr || (qualified && nearest < distance)) {
            chosen = &candidate;
            distance = qualified ? nearest : 0;
        }
    }
    if (chosen == nullptr) return nullptr;
    // Its field: the nearest one to its right on its line.
    RECT caption{};
    GetWindowRect(chosen->caption, &caption);
    HWND field = nullptr;
    LONG nearest = 0;
    for (HWND child : children) {
        const DWORD style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        if (!(style & WS_TABSTOP) || !(style & WS_VISIBLE)) continue;
        RECT r{};
        GetWindowRect(child, &r);
        if (r.left < caption.right - 1 || r.bottom <= caption.top || r.top >= caption.bottom) continue;
        if (field == nullptr || r.left < nearest) {
            field = child;
            nearest = r.left;
        }
    }
    return field;
}

int refuseApply(HWND page, const NMHDR* header, const std::string& message, HWND field)
{
    MessageBoxA(page, message.c_str(), (programTitle + ERROR_SUFFIX).c_str(), MB_OK | MB_ICONERROR);
    if (header != nullptr && reinterpret_cast<const PSHNOTIFY*>(header)->lParam != 0) isExitConfirmed = false;
    isDirty = 1;
    SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
    // Posted: the sheet shows the page (when another was current) after
    // this answer, and the focus goes to the field then.
    if (field == nullptr) field = refusedField(page, message);
    if (field != nullptr) PostMessageA(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
    SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_INVALID);
    return 1;
}
