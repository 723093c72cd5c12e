/*
 * Edits FTP accounts on a private copy and hands the result to the server at Apply. Three lists
 * take part: the running accounts, the working copy the user edits, and the base, the running
 * state the copy was last brought up to. A timer compares and merges: refresh takes the running
 * accounts, lays the page's own changes over them and moves the base forward. Apply refreshes once
 * more, settles accounts changed on both sides, then submits the copy together with the base. The
 * order matters, since both the merge and the conflict check measure against the base.
 */
#include "PageAccount.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../administration/AccountOperations.h"
#include "../administration/RecordMerge.h"
#include "../records/DataLock.h"
#include "DialogAccount.h"
#include "DialogDirectory.h"
#include "DialogGroups.h"
#include "DialogInitial.h"
#include "EditConflict.h"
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
    // The list keeps working with this one object: refresh assigns new contents to the member and
    // never replaces the object, so the pointer stays good for the page's life.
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
    groupsButton.create(window, ID_GROUPS_BUTTON, "グループ...", width - 110, 260, 110, 23, BS_PUSHBUTTON,
                        BUTTON_BASE);
    groupsButton.setFont(buttonFont, true);
    directoryButton.create(window, ID_DIRECTORY_BUTTON, "ディレクトリ...", width - 110, 310, 110, 23, BS_PUSHBUTTON,
                           BUTTON_BASE);
    directoryButton.setFont(buttonFont, true);

    // A new window of the page starts from the running accounts.
    ownEdit = false;
    conflicts.clear();
    watch.start(window);
    refresh();
    return 1;
}

void PageAccount::refresh()
{
    DataAccountList running;
    {
        // The lock is held just for the copy; merging and redrawing work on the local list, so
        // sessions are not kept waiting by the window.
        DataLock::Guard guard(DataLock::get());
        running = dataAccountList;
    }
    if (!ownEdit) {
        // With nothing edited here there is nothing to merge, and the copy simply becomes the
        // running accounts.
        workingCopy = running;
    } else {
        std::vector<int> found;
        // A three-way merge: the old base shows which side changed an account. For an account
        // changed on both sides the page's version wins for now, and its id is returned so that
        // Apply can ask about it.
        workingCopy = RecordMerge::accounts(base, workingCopy, running, RecordMerge::Winner::MINE, &found);
        noteConflicts(found);
    }
    // Moved forward only after the merge. Set earlier, base and running would be equal, and the
    // merge could no longer tell the others' changes from the page's.
    base = running;
    showCopy();
}

void PageAccount::showCopy()
{
    // The selection is remembered by account id, because rows shift when accounts come or go: an
    // account in row 4 may return in row 3. It must be read before the rows are deleted. Where
    // several rows are selected, the first one is kept.
    const int row = selectedRow();
    const int selected = row >= 0 ? accountList.getAccount(row).getId() : -1;
    accountList.deleteAllItems();
    for (const DataAccount& account : workingCopy.getList()) {
        if (account.getId() == selected) {
            accountList.addAccount(account);
            const int at = accountList.getItemCount() - 1;
            accountList.setItemState(at, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            continue;
        }
        accountList.addAccount(account);
    }
}

int PageAccount::processTimer(WPARAM timerId, LPARAM)
{
    // The timer's id is tested first, so a foreign timer does not ask the watch for changes.
    if (watch.isTimer(timerId) && watch.changed()) refresh();
    return 0;
}

void PageAccount::settleConflicts()
{
    std::vector<int> differing;
    std::vector<std::string> names;
    for (int id : conflicts) {
        const DataAccount mine = workingCopy.findById(id);
        const DataAccount theirs = base.findById(id);
        // A lookup that finds nothing is recognised by an id other than the one asked for, so each
        // side is tested this way before its data is used.
        const bool inMine = mine.getId() == id;
        const bool inTheirs = theirs.getId() == id;
        // Nothing to ask when both sides deleted the account, or both have it with the same
        // contents. Account 7 deleted here but still running gives false against true, and so
        // stays in the question.
        if (inMine == inTheirs && (!inMine || RecordMerge::sameAccount(mine, theirs))) continue;
        differing.push_back(id);
        // The name comes from the side that still has the account; the page's name is preferred
        // when both do.
        names.push_back(inMine ? mine.getName() : theirs.getName());
    }
    // Emptied before the question, since the ids still in dispute are now in the local list.
    conflicts.clear();
    // Agreeing to overwrite leaves the working copy as it is, and Apply then submits the page's
    // version.
    if (differing.empty() || EditConflict::overwrite(window, names)) return;
    // The other's version stays: the copy takes it, and the page shows it.
    for (int id : differing) {
        const DataAccount mine = workingCopy.findById(id);
        const DataAccount theirs = base.findById(id);
        // Three cases: deleted here, the other's account is put back; deleted there, it is removed
        // here; present on both sides, it is replaced. The replacement is looked up by the page's
        // name, as the other side may have renamed the account.
        if (mine.getId() != id)
            workingCopy.addLoaded(theirs);
        else if (theirs.getId() != id)
            workingCopy.remove(mine.getName());
        else
            workingCopy.update(mine.getName(), theirs);
    }
    showCopy();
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
    } else if (isCommandOf(id, control, ID_GROUPS_BUTTON, groupsButton)) {
        // Groups are edited at once, as the admin command edits them, so
        // the dialog is open whether the server runs or not.
        DialogGroups(getInstance()).doModal(window);
    } else if (isCommandOf(id, control, ID_DIRECTORY_BUTTON, directoryButton)) {
        DialogDirectory(getInstance()).doModal(window);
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
    // The dialog fills the account passed to it; anything but OK leaves the working copy
    // untouched.
    if (dialog.doModal(window, account) != IDOK) return;
    const orva3::type::DateTime now = orva3::UtilityDateTime::now();
    account.setChangeDate(now);
    account.setCreateDate(now);
    int id = 0;
    // The copy decides whether the name is free. The edit is marked and the row added only after
    // it accepted the account, so a refused name changes nothing.
    if (workingCopy.add(account, id) == 1) {
        edited();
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
    // Taken before the dialog can rename the account: for "anna" changed to "anne" the copy must
    // still be searched for "anna".
    const std::string oldName = account.getName();
    // The version the dialog opened: the page takes others' edits while it
    // is open, and one that came meanwhile is asked about at Apply as one
    // that came after OK is, not put back by the dialog's older values.
    const int opened = account.getVersion();
    DialogAccount dialog(getInstance());
    dialog.setAccountList(&workingCopy);
    if (dialog.doModal(window, account) != IDOK) return;
    account.setUpdateDate(orva3::UtilityDateTime::now());
    // Read after the dialog closes, because the timer may have refreshed the base meanwhile. If
    // the dialog opened version 3 and the base now holds version 4, the account is noted as a
    // conflict. An account gone from the base has no version to compare and is not noted here.
    const DataAccount running = base.findById(account.getId());
    if (workingCopy.update(oldName, account) == 1) {
        edited();
        if (running.getId() == account.getId() && running.getVersion() != opened)
            noteConflicts({account.getId()});
        accountList.updateAccount(row, account);
    } else {
        ask("変更後のユーザが既に存在します。", USER_SETTING, MB_OK | MB_ICONERROR);
    }
}

void PageAccount::deleteAccount()
{
    const int row = selectedRow();
    if (row < 0) return;
    // The working copy removes by name, the list by row, so both are needed.
    const std::string name = accountList.getAccount(row).getName();
    if (ask("本当に削除してもよろしいですか？", USER_SETTING, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (workingCopy.remove(name) == 1) {
        edited();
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
    // The account takes the password in its encoded form; the plain text is not put into the
    // working copy.
    account.setPassword(DialogAccount::encodePassword(password));
    password.clear();
    if (workingCopy.update(name, account) == 1) {
        edited();
        accountList.updateAccount(row, account);
    } else {
        ask("変更後のユーザが既に存在します。", USER_SETTING, MB_OK | MB_ICONERROR);
    }
}

int PageAccount::processNotify(NMHDR* header)
{
    // The list's own notifications are sent back to it, which is how its click and key handlers
    // get to run. The rest, among them the sheet's Apply and page activation, go to the base
    // class.
    if (header->hwndFrom == accountList.getHwnd())
        accountList.reflectNotify(header);
    else
        orva3::windows::PropertyPage::processNotify(header);
    return 1;
}

int PageAccount::notifyApply(NMHDR* header)
{
    // The others' latest edits first, and a question where both changed an
    // account.
    refresh();
    // No change of the page's own means nothing to submit, and Apply succeeds at once.
    if (!ownEdit) {
        isDirty = 0;
        return 0;
    }
    // Has to follow the refresh, which brought the base up to the running accounts this compares
    // with.
    settleConflicts();
    // Through the administration operations, as the command line's and the
    // API's edits: the same checks, and a record of each change. On a
    // PostgreSQL store the store takes the edit first; one it cannot take
    // leaves everything as it was, the page still open.
    WindowInstallation installation;
    // The base goes along so that the page's changes can be told from what was there before.
    const AdminOutcome outcome = AccountOperations::replace(installation, workingCopy, &base);
    if (!outcome.done()) {
        const AdminError& refusal = *outcome.refusal;
        // Only a store that is unavailable is handled below; other refusals concern the accounts
        // themselves and are shown with the list as the control to return to. On both ways the
        // edit and its marks stay, so the user can try again.
        if (refusal.kind != AdminRefusal::UNAVAILABLE)
            return refuseApply(window, header, WindowInstallation::shown(refusal), accountList.getHwnd());
        ask(WindowInstallation::shown(refusal), USER_SETTING, MB_OK | MB_ICONERROR);
        // PSNRET_INVALID tells the property sheet that Apply failed, which keeps it open.
        setMessageResult(PSNRET_INVALID);
        return 1;
    }
    // Sessions the edit revoked have ended (RunningInstallation.h); the
    // page shows the running accounts again.
    ownEdit = false;
    isDirty = 0;
    // With the page's own edit cleared first, this takes the running accounts as they are instead
    // of merging the old copy over them.
    refresh();
    return 0;
}

int PageAccount::notifySetActive(NMHDR*)
{
    // Looked at when the page becomes active. The group and directory buttons are left out, as
    // their dialogs do not depend on the server's state.
    const bool stopped = serverStateText != SERVER_STATE_RUNNING;
    addButton.enable(stopped);
    changeButton.enable(stopped);
    deleteButton.enable(stopped);
    resetButton.enable(stopped);
    return 0;
}
