#pragma once
// The account list of the Users page: one row per account of the page's
// working copy, found again through the id in the row's first cell. A
// double click (or Enter) asks the page to change the selected account,
// Delete to delete it and a right click opens the page's commands, all only
// while the server is stopped;
// the status column is blue for enabled accounts and red otherwise.
#include "../records/DataAccountList.h"
#include "orva3/windows/ListView/ListView.h"

class ListViewAccount : public orva3::windows::ListView {
public:
    ListViewAccount();
    ~ListViewAccount() override;

    void createColumns();
    // The list rows are looked up in; not owned.
    void setAccountList(DataAccountList* list);
    void addAccount(const DataAccount& account);
    void updateAccount(int row, const DataAccount& account);
    void deleteAccount(int row);
    // A copy of the row's account; a cleared account (id -1 when a list is
    // attached) when the row's id names none.
    DataAccount getAccount(int row);

    int notifyDoubleClick(NMHDR* header) override;
    // Delete asks the page to delete the selected row (its question first).
    int notifyListKey(WORD key) override;
    int notifyRightClick(NMHDR* header) override;
    int notifyCustomDraw(NMHDR* header) override;

    // "有効", "無効" or empty for a status other than 1 and 0.
    static std::string statusText(int status);
    // The usage column: what the home holds (counted since the server
    // started; 「未計測」 before) against the quota; empty without a quota.
    static std::string usageText(const DataAccount& account);

private:
    void writeCells(int row, const DataAccount& account);

    DataAccountList* accountList;
};
