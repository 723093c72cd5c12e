/*
 * Shows fixed program details and hands the help file to the desktop through the shell when its
 * button is pressed. The controls are built once at start, and the page keeps no settings, so
 * Apply has nothing to store. If the shell cannot open the file, a message box gives its path and
 * tells a missing file from one that could not be opened.
 */
#include "PageHelp.h"

#include <win32/shell.h>

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../server/ProgramIcons.h"
#include "GothicFont.h"
#include "orva3/ShownPath.h"
#include "orva3/UtilityFile.h"

using namespace CommandId;

namespace {
const char* const HELP_FILE = "\\hlp\\ZebMainFrame.htm";
const char* const VERSION = "1.0.1";
const DWORD STATIC_BASE = WS_CHILD | WS_VISIBLE;
}  // namespace

PageHelp::PageHelp() {}

PageHelp::~PageHelp() {}

int PageHelp::processInitDialog()
{
    GothicFont::create(font, GothicFont::NORMAL);
    icon.create(window, ID_PROGRAM_ICON, iconMain, 25, 25, 50, 50, SS_NOTIFY, STATIC_BASE);
    nameCaption.create(window, ID_PROGRAM_NAME_LABEL, "アプリケーション名：", 90, 25, 150, 25, SS_NOTIFY, STATIC_BASE);
    name.create(window, ID_PROGRAM_NAME_VALUE, programTitle, 260, 25, 200, 25, SS_NOTIFY, STATIC_BASE);
    versionCaption.create(window, ID_VERSION_LABEL, "バージョン：", 90, 55, 150, 25, SS_NOTIFY, STATIC_BASE);
    version.create(window, ID_VERSION_VALUE, VERSION, 260, 55, 200, 25, SS_NOTIFY, STATIC_BASE);
    helpButton.createDefault(window, ID_HELP, "ヘルプ", 420, 295, 80, 24, BS_DEFPUSHBUTTON,
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    // The fonts are set in one pass after all controls have windows; a control added above also
    // belongs in this list.
    for (orva3::windows::Component* control : std::initializer_list<orva3::windows::Component*>{
             &icon, &nameCaption, &name, &versionCaption, &version, &helpButton})
        control->setFont(font, true);
    return 1;
}

int PageHelp::processCommand(WORD, WORD, HWND control)
{
    // The button is recognised by its handle, not its id, and a command without a control is
    // passed over.
    if (control == nullptr || control != helpButton.getHwnd()) return 1;
    // Kept in a local because lpFile points into this string, which must live until
    // ShellExecuteExA returns.
    const std::string path = dataConfig.getDataDir() + HELP_FILE;
    SHELLEXECUTEINFOA request{};
    request.cbSize = sizeof request;
    // The shell shows no message of its own; where the desktop cannot open
    // the page, the box says where it is.
    request.fMask = SEE_MASK_FLAG_NO_UI;
    request.hwnd = window;
    request.lpVerb = "open";
    request.lpFile = path.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&request)) {
        // The path as Linux writes it, for a file manager or a browser.
        const std::string shown = orva3::ShownPath::toShown(path);
        // Existence is checked only after the failure and just selects the wording.
        const std::string text = orva3::UtilityFile::exists(path)
                                     ? "ヘルプを開けませんでした。ヘルプは次のファイルにあります。\r\n" + shown
                                     : "ヘルプのファイルが見つかりません。\r\n" + shown;
        MessageBoxA(window, text.c_str(), programTitle.c_str(), MB_OK | MB_ICONINFORMATION);
    }
    return 1;
}

int PageHelp::processClose(HWND)
{
    EndDialog(window, 0);
    return 1;
}

int PageHelp::notifyApply(NMHDR*)
{
    return 0;
}

int PageHelp::notifySetActive(NMHDR*)
{
    return 0;
}
