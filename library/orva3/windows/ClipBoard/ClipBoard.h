#pragma once
// Reads the clipboard's text for one owner window. The clipboard is closed
// on every path once it was opened.
#include <string>
#include <win32/user.h>
#include "orva3/Object.h"

namespace orva3::windows {

class ClipBoard : public orva3::Object {
public:
    explicit ClipBoard(HWND owner);
    ~ClipBoard() override;

    // True when clipboard text was read into text; text is left alone
    // otherwise.
    bool getText(std::string& text);
    bool readText(std::string& text);
    // Empty when the clipboard holds no text.
    std::string getTextValue();

private:
    HWND owner;
};

}  // namespace orva3::windows
