/*
 * Builds one question from the names of the records changed on both sides, each on its own
 * indented line, and reduces the answer to a bool.
 */
#include "EditConflict.h"

#include "../services/ProgramGlobals.h"

namespace EditConflict {

const char* const CAPTION_SUFFIX = "　－他の管理者の変更－";
const char* const TEXT_START = "このウィンドウで変更した次の項目は、";

bool overwrite(HWND page, const std::vector<std::string>& names)
{
    std::string listed;
    for (const std::string& name : names) listed += "　" + name + "\r\n";
    const std::string text = std::string(TEXT_START) +
                             "このウィンドウを開いている間に他の管理者（Web コンソール、管理 API、orva-ftpd-admin）も"
                             "変更しました。\r\n\r\n" +
                             listed +
                             "\r\nこのウィンドウの内容で上書きしますか？\r\n"
                             "（「いいえ」：他の管理者の変更を残し、このウィンドウのその他の変更を適用します）";
    // No is the default button. Anything but Yes counts as No, even the 0 of a box that could not
    // open.
    return MessageBoxA(page, text.c_str(), (programTitle + CAPTION_SUFFIX).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace EditConflict
