/*
 * Asks for a new password in two boxes and returns it only when both agree. doModal runs the
 * dialog; OK leads through processCommand to checkAndEnd, which puts the password into result and
 * ends with IDOK, and doModal then copies result to the caller. Until that happens a failed check
 * leaves the dialog open for another try.
 */
#include "DialogInitial.h"

#include "../records/CommandId.h"
#include "../server/ProgramIcons.h"
#include "GothicFont.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

using namespace CommandId;

namespace {
const char* const CAPTION = "Orva Ftp Server　－パスワード初期化－";
// The icon the dialog asks its module for. The program has none under it:
// the dialog then shows the program's window icon, as the account dialog does.
constexpr WORD ICON_RESOURCE = 10;
const DWORD PASSWORD_STYLE = ES_PASSWORD | ES_AUTOHSCROLL;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD TAB_STOP_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
}  // namespace

DialogInitial::DialogInitial(HINSTANCE instance) : RecordDialog(instance, "IDD_INITIAL") {}

DialogInitial::~DialogInitial() {}

// The caller's text is written only after IDOK. result is emptied before the run, so an earlier
// one cannot show through, and again after it, so the object does not hold the password between
// runs.
int DialogInitial::doModal(HWND parent, std::string& text)
{
    result.clear();
    const int answer = orva3::windows::Dialog::doModal(parent);
    if (answer == IDOK) text = result;
    result.clear();
    return answer;
}

// An exact comparison: case and surrounding spaces count, so "Abc" and "abc" differ.
bool DialogInitial::isSameText(const std::string& first, const std::string& second)
{
    return first == second;
}

int DialogInitial::processInitDialog()
{
    setWindowText(CAPTION);
    HICON shown = static_cast<HICON>(icon.loadIcon(instance, ICON_RESOURCE, 0, 0, LR_DEFAULTSIZE));
    if (shown == nullptr) shown = iconMain.getIcon();
    setIcon(ICON_BIG, shown);
    // The fonts are members because a control keeps drawing with the handle it was given; they
    // have to last as long as the controls.
    GothicFont::create(largeFont, GothicFont::HEADING);
    GothicFont::create(smallFont, GothicFont::NORMAL);

    // The heading carries the identifier of OK; it does not notify, so a
    // click on it does nothing.
    headingLabel.create(window, ID_HEADER, "パスワードの初期化を行います。", 30, 30, 230, 25, SS_LEFT);
    headingLabel.setFont(largeFont, true);
    passwordLabel.create(window, ID_PASSWORD_LABEL, "パスワード：", 20, 88, 120, 25);
    passwordLabel.setFont(smallFont, true);
    passwordBox.createPassword(window, ID_PASSWORD_BOX, "", 155, 85, 220, 22, PASSWORD_STYLE, EDIT_BASE,
                               WS_EX_CLIENTEDGE);
    passwordBox.setFont(largeFont, true);
    confirmLabel.create(window, ID_CONFIRM_LABEL, "パスワード（確認）：", 20, 118, 120, 25);
    confirmLabel.setFont(smallFont, true);
    confirmBox.createPassword(window, ID_CONFIRM_BOX, "", 155, 115, 220, 22, PASSWORD_STYLE, EDIT_BASE,
                              WS_EX_CLIENTEDGE);
    confirmBox.setFont(largeFont, true);
    // At the bottom right as on the desktop's dialogs: キャンセル, then OK.
    okButton.createDefault(window, ID_OK, "OK", 358, 179, 85, 34, BS_DEFPUSHBUTTON, TAB_STOP_BASE);
    okButton.setFont(largeFont, true);
    cancelButton.create(window, ID_CANCEL, "キャンセル", 267, 179, 85, 34, BS_PUSHBUTTON, TAB_STOP_BASE);
    cancelButton.setFont(largeFont, true);
    // Enter presses the default button, OK.
    SendMessageA(window, DM_SETDEFID, ID_OK, 0);

    orva3::UtilityWindow::centerWindow(window);
    return 1;
}

int DialogInitial::processCommand(WORD id, WORD, HWND control)
{
    // OK is matched by its window handle alone, because the heading carries the same identifier.
    // Cancel is matched by identifier as well, which also takes in Esc and the close box.
    if (control != nullptr && control == okButton.getHwnd()) {
        checkAndEnd();
        return 1;
    }
    if (id == IDCANCEL || (control != nullptr && control == cancelButton.getHwnd())) {
        EndDialog(window, 0);
        return 1;
    }
    return 0;
}

// The empty test comes first: two empty boxes are equal and would otherwise pass as a confirmed
// password.
void DialogInitial::checkAndEnd()
{
    const std::string password = passwordBox.getText();
    if (password.empty()) {
        messageBox("パスワードは必須です。", CAPTION, MB_OK | MB_ICONEXCLAMATION);
    } else if (!isSameText(confirmBox.getText(), password)) {
        messageBox("パスワードとパスワード(確認)の値が異なっています。", CAPTION, MB_OK | MB_ICONEXCLAMATION);
    } else {
        // Set before the dialog ends, as doModal reads result as soon as the modal loop returns.
        result = password;
        EndDialog(window, IDOK);
    }
}
