/*
 * Runs the modal dialog that adds an account (id 0) or edits one, on a copy of the caller's
 * record. Opening it builds the controls of all tabs and fills them from the copy. OK checks the
 * input, stores the fields into the copy and closes; only then does the caller's record change.
 * The limits, keys and access tabs each have their own create, show and store step, called from
 * the steps here.
 */
#include "DialogAccount.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../server/ProgramIcons.h"
#include "../records/AccountFields.h"
#include "../records/AccountPassword.h"
#include "GothicFont.h"
#include "TabPage.h"
#include "orva3/UtilityString.h"
#include "orva3/windows/Control/FieldText.h"
#include "orva3/windows/Image/Image.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

using namespace CommandId;

namespace {
const char* const CAPTION_SUFFIX = "　－ユーザ情報－";
const char* const MESSAGE_CAPTION_SUFFIX = "　－ユーザ設定－";
const DWORD EDIT_STYLE = ES_AUTOHSCROLL;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD TAB_STOP_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
}  // namespace

// The tabs' pages lie between the row of tabs and the buttons.
const int DialogAccount::PAGE_TOP = 40;
// The row of tabs ends at 8 + 28 = 36 and the buttons start at 418, so a page from 40 to 412
// touches neither.
const int DialogAccount::PAGE_BOTTOM = 412;

DialogAccount::DialogAccount(HINSTANCE instance) : RecordDialog(instance, "IDD_EDIT_ACCOUNT"), accountList(nullptr)
{
}

DialogAccount::~DialogAccount() {}

// The list is borrowed, not copied, so it must outlive the dialog's use of it. Without one,
// checkInput compares with an empty list and finds no name taken.
void DialogAccount::setAccountList(DataAccountList* list)
{
    accountList = list;
}

int DialogAccount::doModal(HWND parent, DataAccount& caller)
{
    account = caller;
    const int answer = orva3::windows::Dialog::doModal(parent);
    // Any answer but IDOK leaves the caller's record as it was, whatever was typed or changed in
    // the copy.
    if (answer == IDOK) caller = account;
    return answer;
}

orva3::type::Password DialogAccount::encodePassword(const std::string& plain)
{
    return AccountPassword::make(plain);
}

// Id 0 marks an account not yet stored. The password box exists only in this mode, and showAccount
// and storeAccount touch it under the same test of the id.
bool DialogAccount::isAddMode() const
{
    return account.getId() == 0;
}

int DialogAccount::processInitDialog()
{
    // The font comes first because the controls below are given it as they are made.
    GothicFont::create(font, GothicFont::NORMAL);
    setWindowText(programTitle + CAPTION_SUFFIX);
    setIcon(ICON_BIG, iconMain.getIcon());

    // The tabs as the settings window shows its pages': a row of tabs over
    // the dialog's own ground, each tab's controls on a page of its own of
    // which only the chosen tab's shows.
    tab = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 8, 8, 509, 28, window,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_ACCOUNT_TAB)), nullptr, nullptr);
    SendMessageA(tab, WM_SETFONT, reinterpret_cast<WPARAM>(font.getHandle()), TRUE);
    // The titles' order is the tabs' index order: showTab(0) and pages[0] both mean the first. A
    // new title also needs the loop's count of 4 raised.
    const char* const titles[] = {"ユーザ情報", "制限", "SFTP", "アクセス"};
    for (int index = 0; index < 4; ++index) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(titles[index]);
        SendMessageA(tab, TCM_INSERTITEMA, index, reinterpret_cast<LPARAM>(&item));
    }
    // The first tab's page (in the dialog's coordinates less PAGE_TOP). The
    // labels that carry the identifiers of OK and Cancel do not notify: a
    // click on a text must never close the dialog.
    const HWND page = pages[0] = TabPage::create(window, PAGE_TOP, PAGE_BOTTOM);
    headingLabel.create(page, ID_HEADER, "ユーザ情報を設定して下さい。", 15, 5, 200, 25, SS_LEFT);
    headingLabel.setFont(font, true);
    userLabel.create(page, ID_USER_LABEL, "ユーザ名：", 15, 49, 100, 25);
    userLabel.setFont(font, true);
    userBox.create(page, ID_USER_BOX, "", 160, 45, 180, 23, EDIT_STYLE, EDIT_BASE, WS_EX_CLIENTEDGE);
    userBox.setFont(font, true);
    if (isAddMode()) {
        passwordLabel.create(page, ID_PASSWORD_LABEL, "パスワード：", 15, 79, 100, 25);
        passwordLabel.setFont(font, true);
        passwordBox.createPassword(page, ID_PASSWORD_BOX, "", 160, 75, 180, 23, ES_PASSWORD | EDIT_STYLE,
                                   EDIT_BASE, WS_EX_CLIENTEDGE);
        passwordBox.setFont(font, true);
    }
    statusLabel.create(page, ID_STATUS_LABEL, "ステータス：", 15, 109, 80, 25, SS_LEFT);
    statusLabel.setFont(font, true);
    statusList.createDropDownList(page, ID_STATUS_COMBO, 160, 105, 80, 100, CBS_DROPDOWNLIST, TAB_STOP_BASE);
    statusList.setFont(font, true);
    // The position in the list is the status itself, 0 for disabled and 1 for enabled: showAccount
    // selects by it and storeAccount saves it. Reordering these items would swap the meaning of
    // stored accounts.
    statusList.addItem("無効");
    statusList.addItem("有効");
    userDirLabel.create(page, ID_USER_DIR_LABEL, "ディレクトリ制限：", 15, 139, 140, 25);
    userDirLabel.setFont(font, true);
    userDirBox.create(page, ID_USER_DIR_BOX, "", 160, 135, 180, 23, EDIT_STYLE, EDIT_BASE, WS_EX_CLIENTEDGE);
    userDirBox.setFont(font, true);
    loginDirLabel.create(page, ID_LOGIN_DIR_LABEL, "ログインディレクトリ：", 15, 169, 140, 25);
    loginDirLabel.setFont(font, true);
    loginDirBox.create(page, ID_LOGIN_DIR_BOX, "", 160, 165, 180, 23, EDIT_STYLE, EDIT_BASE, WS_EX_CLIENTEDGE);
    loginDirBox.setFont(font, true);
    remarkLabel.create(page, ID_REMARK_LABEL, "備考：", 15, 199, 100, 25);
    remarkLabel.setFont(font, true);
    remarkBox.create(page, ID_REMARK_BOX, "", 160, 195, 240, 23, EDIT_STYLE, EDIT_BASE, WS_EX_CLIENTEDGE);
    remarkBox.setFont(font, true);
    // At the bottom right as on the desktop's dialogs: キャンセル, then OK.
    okButton.create(window, ID_OK, "OK", 428, 418, 85, 34, BS_PUSHBUTTON, TAB_STOP_BASE);
    okButton.setFont(font, true);
    cancelButton.create(window, ID_CANCEL, "キャンセル", 337, 418, 85, 34, BS_PUSHBUTTON, TAB_STOP_BASE);
    cancelButton.setFont(font, true);

    // The other tabs' controls must exist before showAccount fills them.
    createLimitsTab();
    createKeysTab();
    createAccessTab();
    showAccount(account);
    showTab(0);
    orva3::UtilityWindow::centerWindow(window);
    // The first field has the keyboard, not the row of tabs.
    SetFocus(userBox.getHwnd());
    // In Win32, 0 in answer to WM_INITDIALOG keeps the focus the dialog has set; nonzero lets the
    // system choose the control.
    return 0;
}

void DialogAccount::showAccount(const DataAccount& shown)
{
    const std::string name = shown.getName();
    // Any letter case of the anonymous name is shown in its one fixed spelling; other names appear
    // as stored.
    userBox.setText(orva3::UtilityString::toLower(name) == anonymousUserName ? anonymousUserName : name);
    if (shown.getId() == 0) passwordBox.setText("");
    statusList.setSelection(shown.getStatus());
    userDirBox.setText(shown.getUserDir());
    loginDirBox.setText(shown.getLoginDir());
    remarkBox.setText(shown.getRemaker());
    showLimits(shown);
    showKeys(shown);
    showAccess(shown);
}

std::string DialogAccount::lowerName()
{
    return orva3::UtilityString::toLower(userBox.getText());
}

// Fills the target from the controls and checks nothing itself, so checkInput must have passed
// first.
void DialogAccount::storeAccount(DataAccount& target)
{
    target.setName(lowerName() == anonymousUserName ? anonymousUserName : userBox.getText());
    // When an existing account is edited the password is left alone, so the one copied in by
    // doModal survives.
    if (target.getId() == 0) target.setPassword(encodePassword(passwordBox.getText()));
    target.setStatus(statusList.getSelection());
    target.setUserDir(userDirBox.getText());
    target.setLoginDir(loginDirBox.getText());
    target.setRemaker(remarkBox.getText());
    storeLimits(target);
    storeKeys(target);
    storeAccess(target);
}

// Reports only the first problem found, in this order: control characters, the name's own rule, a
// missing password or taken name, then the limits and access tabs. False keeps the dialog open
// with the input still in it.
bool DialogAccount::checkInput()
{
    const DataAccountList none;
    const DataAccountList& names = accountList != nullptr ? *accountList : none;
    const std::string name = userBox.getText();
    const bool anonymous = lowerName() == anonymousUserName;
    const SettingRow& nameRow = AccountFields::name().row;
    if (HWND field = orva3::windows::FieldText::firstWithControl(
            {userBox.getHwnd(), passwordBox.getHwnd(), userDirBox.getHwnd(), loginDirBox.getHwnd(), remarkBox.getHwnd()})) {
        // The tab is brought up before the focus is set, as the field may lie on a page that is
        // hidden.
        showTab(0);
        SetFocus(field);
        messageBox(orva3::windows::FieldText::controlRefusal(field), programTitle + MESSAGE_CAPTION_SUFFIX,
                   MB_OK | MB_ICONERROR);
        return false;
    }
    const char* problem = nullptr;
    if (!SettingRows::accepts(nameRow, SettingValue{.text = name})) {
        problem = nameRow.pageRefusal;
    } else if (isAddMode()) {
        // The anonymous user is sorted out before the password test, so it can be added with an
        // empty password. Its clash is looked up by the fixed spelling, not by what was typed.
        if (anonymous) {
            if (names.exists(anonymousUserName)) problem = "匿名ユーザ名は既に存在します。";
        } else if (passwordBox.getText().empty()) {
            problem = "パスワードは必須です。";
        } else if (names.exists(name)) {
            problem = "該当のユーザ名は既に存在します。";
        }
    } else if (anonymous) {
        // The account's own id is passed so that keeping its name is no clash: account 7 saved
        // under its old name is compared with the others only.
        if (names.existsOther(anonymousUserName, account.getId()))
            problem = "匿名ユーザが既に存在するため変更できません。";
    } else if (names.existsOther(name, account.getId())) {
        problem = "変更後のユーザ名は既に存在します。";
    }
    if (problem == nullptr) return checkLimits() && checkAccess();
    showTab(0);
    messageBox(problem, programTitle + MESSAGE_CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
    return false;
}

// Returns 1 for a command dealt with here, even when the input was refused, and 0 for one nobody
// took.
int DialogAccount::processCommand(WORD id, WORD, HWND control)
{
    // Enter in the key box (the dialog's default, not a press of OK) adds
    // the key typed there; the dialog stays.
    if (id == IDOK && (control == nullptr || control != okButton.getHwnd()) && GetFocus() == keyBox.getHwnd()) {
        addKey();
        return 1;
    }
    if (id == IDOK || (control != nullptr && control == okButton.getHwnd())) {
        if (checkInput()) {
            storeAccount(account);
            EndDialog(window, IDOK);
        }
        return 1;
    }
    if (id == IDCANCEL || (control != nullptr && control == cancelButton.getHwnd())) {
        // Ending with 0 rather than IDOK is what makes doModal drop the edited copy.
        EndDialog(window, 0);
        return 1;
    }
    if (id == ID_GROUPS_OFFER || (control != nullptr && control == groupOfferButton.getHwnd())) {
        offerGroup();
        return 1;
    }
    // The folder rules are asked first; keyCommand sees only what they did not take.
    return folderRuleCommand(id, control) || keyCommand(id, control) ? 1 : 0;
}
