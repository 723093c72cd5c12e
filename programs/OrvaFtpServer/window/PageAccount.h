#pragma once
// The Users page: the FTP accounts in a list, with Add, Change, Delete and
// Reset password. It edits a working copy taken from dataAccountList when
// its window is created; Apply (the sheet's Apply and OK) puts the copy back.
// While the server runs the buttons are locked.
//
// Threads: user-interface thread only. The working copy is the page's own;
// dataAccountList is read and replaced through its locked operations, and
// Apply keeps the fail counts that sessions counted since the copy was taken.
#include "ListViewAccount.h"
#include "RecordPage.h"
#include "../records/DataAccountList.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"

class PageAccount : public RecordPage {
public:
    PageAccount();
    ~PageAccount() override;

    int processCommand(WORD id, WORD code, HWND control) override;
    int processNotify(NMHDR* header) override;
    int processInitDialog() override;
    int notifyApply(NMHDR* header) override;
    int notifySetActive(NMHDR* header) override;

    // The working copy and the rows from the given list.
    void loadAccounts(const DataAccountList& source);
    // The working copy into the given list, keeping the list's own fail
    // counts of the accounts both hold.
    void storeAccounts(DataAccountList& target);

private:
    void addAccount();
    void changeAccount();
    void deleteAccount();
    void resetPassword();
    // The first selected row, -1 for none.
    int selectedRow();
    // An error box or question with the program's title and the suffix.
    int ask(const std::string& text, const std::string& captionSuffix, UINT type);

    DataAccountList workingCopy;
    orva3::windows::Font headerFont;  // 14 pixels
    orva3::windows::Font buttonFont;  // 12 pixels
    orva3::windows::Label header;
    ListViewAccount accountList;
    orva3::windows::Button addButton;
    orva3::windows::Button changeButton;
    orva3::windows::Button deleteButton;
    orva3::windows::Button resetButton;
};
