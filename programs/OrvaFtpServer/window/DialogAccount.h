#pragma once
// The account dialog: adds a new account (id 0: with a password, stored
// only as its encoded SHA-256 digest) or changes an existing one (its
// password untouched). The name is checked against the Users page's
// working copy before the dialog closes; the anonymous name is kept in
// lower case. The caller's record changes only when the dialog ends with OK.
// Its third tab, 「SFTP」, holds the account's public keys and the ways it
// may authenticate over SFTP; its fourth, 「アクセス」, its groups, protocols
// and storage.
#include <string>
#include <vector>

#include "../records/DataAccount.h"
#include "../records/DataAccountList.h"
#include "ListViewFolderRule.h"
#include "RecordDialog.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/CombBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/sftp/SshKeys.h"
#include "orva3/windows/Control/Radio.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/ListView/ListView.h"

class DialogAccount : public RecordDialog {
public:
    explicit DialogAccount(HINSTANCE instance);
    ~DialogAccount() override;

    // The list names are tested against; not owned.
    void setAccountList(DataAccountList* list);
    // 1 (IDOK) after OK, with every field written back into account; 0 for
    // Cancel, Escape and the close box, account untouched.
    int doModal(HWND parent, DataAccount& account);

    int processCommand(WORD id, WORD code, HWND control) override;
    int processInitDialog() override;
    // The tabs: TCN_SELCHANGE shows the chosen one's controls.
    int processNotify(NMHDR* header) override;
    // Shows the tab (0 「ユーザ情報」, 1 「制限」, 2 「SFTP」, 3 「アクセス」) as if it had
    // been clicked.
    void showTab(int index);

    // The stored form of a password (AccountPassword::make).
    static orva3::type::Password encodePassword(const std::string& plain);

    void showAccount(const DataAccount& shown);
    void storeAccount(DataAccount& target);

private:
    // The OK checks; true when the dialog may close.
    bool checkInput();
    // The 「制限」 tab (DialogAccountLimits.cpp): its controls made, filled
    // from the account, checked with the rows' checks (the tab shown and
    // the field focused on a refusal, its message shown), and stored.
    void createLimitsTab();
    void showLimits(const DataAccount& shown);
    bool checkLimits();
    void storeLimits(DataAccount& target);
    // The 「SFTP」 tab (DialogAccountKeys.cpp): the keys' list (fingerprint,
    // type, comment), the box a key is added from (a public key file's path
    // or the key's line), the buttons that add it and remove the selected
    // one, and the methods. Keys are read by SshKeys, as the admin command
    // reads them; a key held already is not added twice.
    void createKeysTab();
    void showKeys(const DataAccount& shown);
    void storeKeys(DataAccount& target);
    // The keys' buttons; false for another command.
    bool keyCommand(WORD id, HWND control);
    void addKey();
    void listKeys();
    // The 「アクセス」 tab (DialogAccountAccess.cpp): groups, protocols and
    // storage, checked by the account table's rows; a group must be one the
    // server holds.
    void createAccessTab();
    void showAccess(const DataAccount& shown);
    bool checkAccess();
    void storeAccess(DataAccount& target);
    void offerGroup();
    // The server's groups' names as they stand (dataGroupList).
    static std::vector<std::string> knownGroups();
    // The folder rules' buttons (DialogFolderRule for one rule); false for
    // another command.
    bool folderRuleCommand(WORD id, HWND control);
    // The home the typed folder names below the FTP root ("C:\srvtplice").
    std::string homeFolder();
    bool isAddMode() const;
    // The typed name, lower-cased (ASCII letters only).
    std::string lowerName();

    orva3::windows::Font font;
    DataAccount account;
    DataAccountList* accountList;
    orva3::windows::Label headingLabel;
    orva3::windows::Label userLabel;
    orva3::windows::EditBox userBox;
    orva3::windows::Label passwordLabel;
    orva3::windows::EditBox passwordBox;
    orva3::windows::Label statusLabel;
    orva3::windows::CombBox statusList;
    orva3::windows::Label userDirLabel;
    orva3::windows::EditBox userDirBox;
    orva3::windows::Label loginDirLabel;
    orva3::windows::EditBox loginDirBox;
    orva3::windows::Label remarkLabel;
    orva3::windows::EditBox remarkBox;
    HWND tab = nullptr;
    // The tabs' pages (TabPage), each holding its tab's controls.
    static const int PAGE_TOP;
    static const int PAGE_BOTTOM;
    HWND pages[4] = {nullptr, nullptr, nullptr, nullptr};
    orva3::windows::Label operationsLabel;
    orva3::windows::CheckBox operationBoxes[9];
    orva3::windows::Label folderRulesLabel;
    ListViewFolderRule folderRuleList;
    orva3::windows::Button ruleAddButton;
    orva3::windows::Button ruleChangeButton;
    orva3::windows::Button ruleDeleteButton;
    orva3::windows::Label limitLabels[7];
    orva3::windows::EditBox limitBoxes[7];
    orva3::windows::CheckBox requireTlsBox;
    orva3::windows::Label sshMethodsLabel;
    orva3::windows::Radio sshMethodBoxes[3];
    orva3::windows::Label sshStepsLabel;
    orva3::windows::CombBox sshStepsList;
    orva3::windows::Label keysLabel;
    orva3::windows::ListView keyList;
    orva3::windows::Label keyLabel;
    orva3::windows::EditBox keyBox;
    orva3::windows::Label keyNote;
    orva3::windows::Button keyAddButton;
    orva3::windows::Button keyRemoveButton;
    // The keys as the list shows them, in its order.
    std::vector<orva3::sftp::SshKeys::Facts> keys;
    // Whether keys were added or removed since the account was shown.
    bool keysEdited = false;
    orva3::windows::Label groupsLabel;
    orva3::windows::EditBox groupsBox;
    orva3::windows::Label groupsNote;
    orva3::windows::CombBox knownGroupList;
    // The names knownGroupList shows, in its order.
    std::vector<std::string> offeredGroups;
    orva3::windows::Button groupOfferButton;
    orva3::windows::Label protocolsLabel;
    orva3::windows::CheckBox protocolBoxes[4];
    orva3::windows::Label storageLabel;
    // Editable: local and the server's stores are offered, a prefix typed.
    orva3::windows::CombBox storageBox;
    orva3::windows::Label storageNote;
    // A mount a line, as --mount takes it.
    orva3::windows::Label mountsLabel;
    orva3::windows::EditBox mountsBox;
    orva3::windows::Label mountsNote;
    orva3::windows::Button okButton;
    orva3::windows::Button cancelButton;
};
