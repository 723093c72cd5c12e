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
#include "../records/DataAccountList.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Property/PropertyPage.h"

class PageAccount : public orva3::windows::PropertyPage {
public:
    PageAccount();
    ~PageAccount() override;

    int processCommand(WORD id, WORD code, HWND control) override;
    // 0: the header keeps the dialog's colours.
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processNotify(NMHDR* header) override;
    int processClose(HWND window) override;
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
    // PSM_CHANGED and isDirty after a change the working copy accepted.
    void markChanged();
    int messageBox(const std::string& text, const std::string& captionSuffix, UINT type);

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
