#pragma once
// Numeric edit box: typed characters and pastes are filtered so that the
// text stays a number. mode 1 takes integers, any other value decimals.
// A refused character or paste beeps and is swallowed (handler answers 1).
#include "orva3/windows/Control/EditBox.h"

namespace orva3::windows {

class EditBoxNumber : public EditBox {
public:
    EditBoxNumber();
    ~EditBoxNumber() override;
    HWND create(HWND parent, int id, int number, int x, int y, int width, int height,
                DWORD style = DEFAULT_STYLE, DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);

    int processChar(WPARAM code, LPARAM keyData) override;
    int processKeyDown(WPARAM key, LPARAM keyData) override;
    int processKeyUp(WPARAM key, LPARAM keyData) override;
    int processPaste() override;
    std::string getClassName() override;

    // Set by WM_KEYDOWN, cleared by WM_KEYUP: a WM_CHAR without a key down
    // (posted by someone else) is swallowed silently.
    bool keyDown;
    // 1: integer input; anything else: decimal input.
    int mode;
};

}  // namespace orva3::windows
