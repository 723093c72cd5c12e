#pragma once
// The account groups' dialog, opened by the Users page's 「グループ...」:
// the server's groups in a list (name, home pattern, byte quota,
// protocols) and the fields of one group below it, filled from the row
// selected. 追加 makes a group of the fields, 変更 puts the fields into the
// selected group (its name too), 削除 removes it; each is done at once
// through the admin library's group operations (GroupOperations.h), with
// their checks and refusals, and the server's running groups take the
// result, so that the next login meets it. A group's other policy stays
// as orva-ftpd-admin group change sets it.
//
// Threads: user-interface thread only.
#include <string>
#include <vector>

#include "../records/DataAccount.h"
#include "RecordDialog.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/ListView/ListView.h"

class DialogGroups : public RecordDialog {
public:
    explicit DialogGroups(HINSTANCE instance);
    ~DialogGroups() override;

    int processCommand(WORD id, WORD code, HWND control) override;
    int processInitDialog() override;
    // A row selected fills the fields.
    int processNotify(NMHDR* header) override;

private:
    // The groups read again (as the admin library reads them) into the
    // list and the running records; the named one selected.
    void showGroups(const std::string& selected);
    void showFields(const DataAccount& group);
    // The fields as the options of a group edit; false (the field focused,
    // its refusal shown) when one holds no value its row takes.
    bool readFields(std::vector<std::pair<std::string, std::string>>& options);
    void addGroup();
    void changeGroup();
    void removeGroup();
    int selectedRow();
    void refuse(const std::string& text, HWND field);

    std::vector<DataAccount> groups;
    orva3::windows::Font font;
    orva3::windows::Label headingLabel;
    orva3::windows::ListView groupList;
    orva3::windows::Label nameLabel;
    orva3::windows::EditBox nameBox;
    orva3::windows::Label homeLabel;
    orva3::windows::EditBox homeBox;
    orva3::windows::Label quotaLabel;
    orva3::windows::EditBox quotaBox;
    orva3::windows::Label protocolsLabel;
    orva3::windows::CheckBox protocolBoxes[4];
    orva3::windows::Button addButton;
    orva3::windows::Button changeButton;
    orva3::windows::Button deleteButton;
    orva3::windows::Button closeButton;
};
