/*
 * Shows accounts as rows of text and turns clicks and keys on them into commands for the parent
 * page, which does the actual editing. The only link from a row to its account is the id in column
 * 0, which getAccount looks up in the attached list. The input handlers first compare
 * serverStateText with the running state and do nothing while the server runs.
 */
#include "ListViewAccount.h"

#include <cstdio>

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "StatusColumnDraw.h"
#include "../services/AccountActivity.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/windows/Menu/PopUpMenu.h"

namespace {
const char* const STATUS_ENABLED = "有効";
const char* const STATUS_DISABLED = "無効";
}

ListViewAccount::ListViewAccount() : accountList(nullptr) {}

ListViewAccount::~ListViewAccount() {}

// The order is fixed by the column numbers used in writeCells (1 to 6) and notifyCustomDraw (2 for
// the status); a column inserted here shifts both. Old columns are deleted first, so a repeated
// call does not double them.
void ListViewAccount::createColumns()
{
    deleteAllColumns();
    addColumn("ID", 30);
    addColumn("ユーザ名", 100);
    addColumn("ステータス", 60);
    addColumn("ディレクトリ制限", 150);
    addColumn("ログインディレクトリ", 150);
    addColumn("備考", 120);
    addColumn("使用量 / 容量制限", 200);
}

void ListViewAccount::setAccountList(DataAccountList* list)
{
    accountList = list;
}

std::string ListViewAccount::statusText(int status)
{
    if (status == 1) return STATUS_ENABLED;
    if (status == 0) return STATUS_DISABLED;
    return "";
}

// The row count before the insertion is the index of the new last row: with three rows present,
// the account goes to row 3.
void ListViewAccount::addAccount(const DataAccount& account)
{
    const int row = getItemCount();
    addItem(0, orva3::UtilityNumber::intToString(account.getId(), orva3::define::DefineString::NUMBER_NORMAL));
    writeCells(row, account);
}

// The id cell is rewritten as well, because getAccount finds the account through it.
void ListViewAccount::updateAccount(int row, const DataAccount& account)
{
    setItemNumber(row, 0, account.getId());
    writeCells(row, account);
}

void ListViewAccount::writeCells(int row, const DataAccount& account)
{
    setItemText(row, 1, account.getName());
    setItemText(row, 2, statusText(account.getStatus()));
    setItemText(row, 3, account.getUserDir());
    setItemText(row, 4, account.getLoginDir());
    setItemText(row, 5, account.getRemaker());
    setItemText(row, 6, usageText(account));
}

// Takes away the row only; the account in the attached list is left to the caller.
void ListViewAccount::deleteAccount(int row)
{
    deleteItem(row);
}

DataAccount ListViewAccount::getAccount(int row)
{
    if (accountList == nullptr) return DataAccount();
    return accountList->findById(getItemNumber(row, 0));
}

// Sent, not posted, so the page has dealt with the command before this returns.
int ListViewAccount::notifyDoubleClick(NMHDR*)
{
    if (serverStateText != SERVER_STATE_RUNNING)
        SendMessageA(getParent(), WM_COMMAND, MAKEWPARAM(CommandId::ID_CHANGE, 0), 0);
    return 1;
}

// Without a selected row Delete sends nothing, so the page is not asked to delete when there is no
// target.
int ListViewAccount::notifyListKey(WORD key)
{
    if (key == VK_DELETE && serverStateText != SERVER_STATE_RUNNING && getNextItem(-1, LVNI_SELECTED) >= 0)
        SendMessageA(getParent(), WM_COMMAND, MAKEWPARAM(CommandId::ID_DELETE, 0), 0);
    return 0;
}

int ListViewAccount::notifyRightClick(NMHDR* header)
{
    if (serverStateText == SERVER_STATE_RUNNING) return 1;
    orva3::windows::PopUpMenu menu;
    menu.create();
    menu.addItem("追加(&A)", CommandId::ID_ADD);
    menu.addItem("変更(&M)", CommandId::ID_CHANGE);
    menu.addItem("削除(&D)", CommandId::ID_DELETE);
    menu.addSeparator();
    menu.addItem("パスワード初期化(&D)", CommandId::ID_PASSWORD_RESET);
    menu.addSeparator();
    menu.addItem("キャンセル", CommandId::ID_MENU_CANCEL);
    // The list's parent owns the menu, so the chosen command goes to the page just as one from its
    // buttons would.
    menu.trackAtCursor(GetParent(header->hwndFrom), 0, nullptr);
    return 1;
}

int ListViewAccount::notifyCustomDraw(NMHDR* header)
{
    return drawStatusColumn(*this, header, 2, STATUS_ENABLED);
}

// Each quota above 0 adds its own part. With 5242880 of 10485760 bytes and 12 of 100 files the
// cell reads "5.0 MB / 10.0 MB、12 / 100 ファイル"; before a count exists, 未計測 stands in place of the
// used amount.
std::string ListViewAccount::usageText(const DataAccount& account)
{
    const AccountLimits& limits = account.getLimits();
    if (limits.quotaBytes <= 0 && limits.quotaFiles <= 0) return "";
    const auto size = [](long long bytes) {
        // Large enough for any long long: the maximum gives "8796093022208.0 MB", 18 characters
        // and the terminator.
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
        return std::string(text);
    };
    orva3::session::AccountUsage::Counts usage;
    // usage is read only when this returned true.
    const bool counted = AccountActivity::global().countedUsage(account.getName(), usage);
    std::string text;
    if (limits.quotaBytes > 0)
        text = (counted ? size(usage.bytes) : std::string("未計測")) + " / " + size(limits.quotaBytes);
    if (limits.quotaFiles > 0) {
        if (!text.empty()) text += "、";
        text += (counted ? std::to_string(usage.files) : std::string("未計測")) + " / " +
                std::to_string(limits.quotaFiles) + " ファイル";
    }
    return text;
}
