#pragma once
// The Users page: the FTP accounts in a list, with Add, Change, Delete and
// Reset password; グループ... for the account groups (DialogGroups.h) and
// ディレクトリ... for the LDAP directory's settings (DialogDirectory.h),
// both edited at once, not at Apply. It edits a working copy of dataAccountList; Apply (the
// sheet's Apply and OK) makes the copy's changes an edit of the running
// server (WindowInstallation.h). While the server runs the buttons are
// locked.
//
// The page is a view of the running accounts, which others (the admin API,
// the web console, orva-ftpd-admin) may edit while it is open: when they
// change (RecordWatch.h) the page shows them at once, its own changes not
// yet applied kept over them; an account that both changed is asked about
// at Apply before the page's version overwrites the other's
// (EditConflict.h), also where the other's edit came while the page's
// account dialog was open (the dialog remembers the version it opened,
// RecordVersions.h). Apply puts in only what the page changed, so what
// others changed meanwhile stays (RecordMerge.h).
//
// Threads: user-interface thread only. The working copy is the page's own;
// dataAccountList is read through its locked operations, and the fail
// counts sessions count are never the page's to change.
#include "ListViewAccount.h"
#include "RecordPage.h"
#include "RecordWatch.h"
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
    int processTimer(WPARAM timerId, LPARAM callback) override;

    // The running accounts taken again (on its timer, and at Apply): with no
    // change of the page's own they are the working copy; else the copy's
    // changes are kept over them, and accounts both changed remembered.
    void refresh();

private:
    void addAccount();
    void changeAccount();
    void deleteAccount();
    void resetPassword();
    // The first selected row, -1 for none.
    int selectedRow();
    // An error box or question with the program's title and the suffix.
    int ask(const std::string& text, const std::string& captionSuffix, UINT type);
    // The rows from the working copy, the selection kept by account.
    void showCopy();
    // The accounts both the page and another changed that still differ;
    // asked about, and the other's version taken where the page keeps it.
    void settleConflicts();

    DataAccountList workingCopy;
    // The running accounts the copy's changes are counted from.
    DataAccountList base;
    RecordWatch watch{RecordChanges::Kind::ACCOUNTS};
    orva3::windows::Font headerFont;  // 14 pixels
    orva3::windows::Font buttonFont;  // 12 pixels
    orva3::windows::Label header;
    ListViewAccount accountList;
    orva3::windows::Button addButton;
    orva3::windows::Button changeButton;
    orva3::windows::Button deleteButton;
    orva3::windows::Button resetButton;
    orva3::windows::Button groupsButton;
    orva3::windows::Button directoryButton;
};
