// The headless view: draws nothing. Message boxes answer their default
// button and menus no choice, each said on standard error so that a run
// without a display still shows what the program asked.
#include <atomic>
#include <cstdio>
#include <win32/codepage.h>

#include "../../user/View.h"

namespace win32::user {

namespace {

std::atomic<bool> trayThere{true};

std::string printable(const std::string& sjis) {
    std::string utf8;
    if (win32::cp932::toUtf8(sjis, utf8)) return utf8;
    return sjis;
}

int defaultButton(UINT type) {
    static const int buttons[][3] = {
        {IDOK, 0, 0},        {IDOK, IDCANCEL, 0},  {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0},
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 5) kind = 0;
    UINT which = (type & MB_DEFMASK) >> 8;
    if (which > 2 || !buttons[kind][which]) which = 0;
    return buttons[kind][which];
}

class HeadlessView : public View {
public:
    int messageBox(HWND, const std::string& text, const std::string& caption, UINT type) override {
        int answer = defaultButton(type);
        std::fprintf(stderr, "[message box] %s: %s -> %d\n", printable(caption).c_str(), printable(text).c_str(), answer);
        return answer;
    }

    UINT trackMenu(HWND, const std::vector<MenuChoiceItem>& items, int, int) override {
        std::string list;
        for (auto& i : items)
            if (!i.separator) list += (list.empty() ? "" : ", ") + printable(i.text);
        std::fprintf(stderr, "[popup menu] %s -> none\n", list.c_str());
        return 0;
    }

    // Cancels, and says what it showed.
    std::string browseFolder(HWND, FolderChoice& choice) override {
        std::fprintf(stderr, "[folder browser] %s (%s) -> cancel\n", printable(choice.title).c_str(),
                     printable(choice.initial).c_str());
        return {};
    }

    bool hasTray() override { return trayThere; }

    bool openDocument(const std::string& verb, const std::string& file) override {
        std::fprintf(stderr, "[shell] %s %s\n", printable(verb).c_str(), printable(file).c_str());
        return true;
    }
};

}  // namespace

View& headlessView() {
    static auto* v = new HeadlessView;
    return *v;
}

void setHeadlessTray(bool available) { trayThere = available; }

}  // namespace win32::user
