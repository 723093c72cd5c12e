#include "PageAccount.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../administration/AccountOperations.h"
#include "../records/DataLock.h"
#include "DialogAccount.h"
#include "DialogInitial.h"
#include "GothicFont.h"
#include "RefusedApply.h"
#include "WindowInstallation.h"
#include "orva3/UtilityDateTime.h"

using namespace CommandId;

namespace {
const char* const USER_SETTING = "　－ユーザ設定－";
const char* const ACCOUNT_SETTING = "　－アカウント設定－";
const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
const DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
}  // namespace

PageAccount::PageAccount() {}

PageAccount::~PageAccount() {}

int PageAccount::processInitDialog()
{
    GothicFont::create(headerFont, GothicFont::HEADING);
    GothicFont::create(buttonFont, GothicFont::NORMAL);
    const SIZE client = clientSize();
    const int width = client.cx;
    const int height = client.cy;

    header.create(window, ID_HEADER, "FTPサーバのユーザ情報を設定して下さい。", 10, 10, 300, 25);
    header.setFont(headerFont, true);
    accountList.create(window, ID_ACCOUNT_LIST, "", 15, 35, width - 135, height - 55, LIST_STYLE, 0);
    accountList.setExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    accountList.createColumns();
    accountList.setAccountList(&workingCopy);
    addButton.create(window, ID_ADD, "追加", width - 110, 60, 60, 23, BS_PUSHBUTTON, BUTTON_BASE);
    addButton.setFont(buttonFont, true);
    changeButton.create(window, ID_CHANGE, "変更", width - 110, 110, 60, 23, BS_PUSHBUTTON, BUTTON_BASE);
    changeButton.setFont(buttonFont, true);
    deleteButton.create(window, ID_DELETE, "削除", width - 110, 160, 60, 23, BS_PUSHBUTTON, BUTTON_BASE);
    deleteButton.setFont(buttonFont, true);
    resetButton.create(window, ID_PASSWORD_RESET, "パスワード初期化", width - 110, 210, 110, 23, BS_PUSHBUTTON,
                       BUTTON_BASE);
    resetButton.setFont(buttonFont, true);

    loadAccounts(dataAccountList);
    return 1;
}

void PageAccount::loadAccounts(const DataAccountList& source)
{
    workingCopy = source;
    for (const DataAccount& account : workingCopy.getList()) accountList.addAccount(account);
}

void PageAccount::storeAccounts(DataAccountList& target)
{
    // Sessions count failed logins in the shared list while the page edits
    // its copy: those counts are newer than the copy's, so they stay. One
    // step under the lock, so no count is lost between reading and replacing.
    DataLock::Guard guard(DataLock::get());
    DataAccountList merged(workingCopy);
    merged.keepFailCounts(target);
    target = merged;
}

int PageAccount::processCommand(WORD id, WORD, HWND control)
{
    if (isCommandOf(id, control, ID_ADD, addButton)) {
        addAccount();
    } else if (isCommandOf(id, control, ID_CHANGE, changeButton)) {
        changeAccount();
    } else if (isCommandOf(id, control, ID_DELETE, deleteButton)) {
        deleteAccount();
    } else if (isCommandOf(id, control, ID_PASSWORD_RESET, resetButton)) {
        resetPassword();
    }
    return 1;
}

int PageAccount::selectedRow()
{
    return accountList.getNextItem(-1, LVNI_SELECTED);
}

int PageAccount::ask(const std::string& text, const std::string& captionSuffix, UINT type)
{
    return messageBox(text, programTitle + captionSuffix, type);
}

void PageAccount::addAccount()
{
    DataAccount account;
    account.setStatus(1);
    DialogAccount dialog(getInstance());
    dialog.setAccountList(&workingCopy);
    if (dialog.doModal(window, account) != IDOK) return;
    const orva3::type::DateTime now = orva3::UtilityDateTime::now();
    account.setChangeDate(now);
    account.setCreateDate(now);
    int id = 0;
    if (workingCopy.add(account, id) == 1) {
        markChanged();
        accountList.addAccount(account);
    } else {
        ask("該当のユーザ名は既に存在します。", ACCOUNT_SETTING, MB_OK | MB_ICONERROR);
    }
}

void PageAccount::changeAccount()
{
    const int row = selectedRow();
    if (row < 0) return;
    DataAccount account = accountList.getAccount(row);
    const std::string oldName = account.getName();
    DialogAccount dialog(getInstance());
    dialog.setAccountList(&workingCopy);
    if (dialog.doModal(window, account) != IDOK) return;
    account.setUpdateDate(orva3::UtilityDateTime::now());
    if (workingCopy.update(oldName, account) == 1) {
        markChanged();
        accountList.updateAccount(row, account);
    } else {
        ask("変更後のユーザが既に存在します。", USER_SETTING, MB_OK | MB_ICONERROR);
    }
}

void PageAccount::deleteAccount()
{
    const int row = selectedRow();
    if (row < 0) return;
    const std::string name = accountList.getAccount(row).getName();
    if (ask("本当に削除してもよろしいですか？", USER_SETTING, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (workingCopy.remove(name) == 1) {
        markChanged();
        accountList.deleteAccount(row);
    } else {
        ask("該当のユーザが削除できませんでした。", USER_SETTING, MB_OK | MB_ICONERROR);
    }
}

void PageAccount::resetPassword()
{
    const int row = selectedRow();
    if (row < 0) return;
    DataAccount account = accountList.getAccount(row);
    const std::string name = account.getName();
    std::string password;
    DialogInitial dialog(getInstance());
    if (dialog.doModal(window, password) != IDOK) return;
    account.setUpdateDate(orva3::UtilityDateTime::now());
    account.setPassword(DialogAccount::encodePassword(password));
    password.clear();
    if (workingCopy.update(name, account) == 1) {
        markChanged();
        accountList.updateAccount(row, account);
    } else {
        ask("変更後のユーザが既に存在します。", USER_SETTING, MB_OK | MB_ICONERROR);
    }
}

int PageAccount::processNotify(NMHDR* header)
{
    if (header->hwndFrom == accountList.getHwnd())
        accountList.reflectNotify(header);
    else
        orva3::windows::PropertyPage::processNotify(header);
    return 1;
}

int PageAccount::notifyApply(NMHDR* header)
{
    // Through the administration operations, as the command line's and the
    // API's edits: the same checks, and a record of each change. On a
    // PostgreSQL store the store takes the edit first; one it cannot take
    // leaves everything as it was, the page still open.
    DataAccountList edited;
    {
        DataLock::Guard guard(DataLock::get());
        edited = dataAccountList;
    }
    storeAccounts(edited);
    WindowInstallation installation;
    const AdminOutcome outcome = AccountOperations::replace(installation, edited);
    if (!outcome.done()) {
        const AdminError& refusal = *outcome.refusal;
        if (refusal.kind != AdminRefusal::UNAVAILABLE)
            return refuseApply(window, header, WindowInstallation::shown(refusal), accountList.getHwnd());
        ask(WindowInstallation::shown(refusal), USER_SETTING, MB_OK | MB_ICONERROR);
        setMessageResult(PSNRET_INVALID);
        return 1;
    }
    // Sessions the edit revoked have ended (RunningInstallation.h).
    isDirty = 0;
    return 0;
}

int PageAccount::notifySetActive(NMHDR*)
{
    const bool stopped = serverStateText != SERVER_STATE_RUNNING;
    addButton.enable(stopped);
    changeButton.enable(stopped);
    deleteButton.enable(stopped);
    resetButton.enable(stopped);
    return 0;
}
