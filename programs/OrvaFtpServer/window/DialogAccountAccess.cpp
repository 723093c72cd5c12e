// The account dialog's 「アクセス」 tab: the account's groups (a comma list,
// first group first, with the server's groups offered in a list beside
// it), the protocols it may log in over (four check boxes; all four is the
// field left empty, which leaves them to its groups) and where its files
// are (local, or object:STORE/PREFIX, typed or taken from the stores the
// box offers). Each is checked by its row of the
// account table, as the admin command checks it; a group the server does
// not hold is refused here, at its field, not skipped at the login.
#include <string>
#include <vector>

#include "../records/AccountFields.h"
#include "../records/AccountMounts.h"
#include "../records/CommandId.h"
#include "../records/DataLock.h"
#include "../services/ProgramGlobals.h"
#include "DialogAccount.h"
#include "ProtocolBoxes.h"
#include "StorageOffers.h"
#include "TabPage.h"
#include "orva3/windows/Control/FieldText.h"

using namespace CommandId;

namespace {

const char* const MESSAGE_CAPTION_SUFFIX = "　－ユーザ設定－";
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD TAB_STOP_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// A field of the account table by its element; the table holds each one
// the tab edits.
const RecordField<DataAccount>& fieldOf(const char* element)
{
    return *RecordFields::find(AccountFields::all(), element);
}

const SettingRow& rowOf(const char* element)
{
    return fieldOf(element).row;
}

}  // namespace

std::vector<std::string> DialogAccount::knownGroups()
{
    std::vector<std::string> names;
    DataLock::Guard guard(DataLock::get());
    for (const DataAccount& group : dataGroupList.getList()) names.push_back(group.getName());
    return names;
}

void DialogAccount::createAccessTab()
{
    // In the dialog's coordinates less PAGE_TOP.
    const HWND page = pages[3] = TabPage::create(window, PAGE_TOP, PAGE_BOTTOM);
    groupsLabel.create(page, ID_GROUPS_LABEL, "グループ：", 20, 12, 130, 22);
    groupsLabel.setFont(font, true);
    groupsBox.create(page, ID_GROUPS_BOX, "", 160, 8, 340, 23, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    groupsBox.setFont(font, true);
    groupsNote.create(page, ID_GROUPS_NOTE, "（カンマ区切り、先のグループが優先）", 160, 34, 340, 22);
    groupsNote.setFont(font, true);
    knownGroupList.createDropDownList(page, ID_GROUPS_KNOWN, 160, 60, 240, 160, CBS_DROPDOWNLIST, TAB_STOP_BASE);
    knownGroupList.setFont(font, true);
    offeredGroups = knownGroups();
    for (const std::string& name : offeredGroups) knownGroupList.addItem(name);
    if (!offeredGroups.empty()) knownGroupList.setSelection(0);
    groupOfferButton.create(page, ID_GROUPS_OFFER, "追加", 410, 58, 90, 28, BS_PUSHBUTTON, TAB_STOP_BASE);
    groupOfferButton.setFont(font, true);

    protocolsLabel.create(page, ID_PROTOCOLS_LABEL, "許可するプロトコル：", 20, 104, 200, 22);
    protocolsLabel.setFont(font, true);
    ProtocolBoxes::create(page, protocolBoxes, ID_PROTOCOL_FIRST, 30, 128, font);

    storageLabel.create(page, ID_STORAGE_LABEL, "ストレージ：", 20, 176, 130, 22);
    storageLabel.setFont(font, true);
    storageBox.createDropDown(page, ID_STORAGE_BOX, 160, 172, 340, 160, CBS_DROPDOWN | CBS_AUTOHSCROLL,
                              TAB_STOP_BASE);
    storageBox.setFont(font, true);
    for (const std::string& offered : StorageOffers::all()) storageBox.addItem(offered);
    storageNote.create(page, ID_STORAGE_NOTE, "（local、または object:ストア名/プレフィックス）", 160, 198, 340, 22);
    storageNote.setFont(font, true);

    mountsLabel.create(page, ID_MOUNTS_LABEL, "マウント：", 20, 234, 130, 22);
    mountsLabel.setFont(font, true);
    mountsBox.createMultiLine(page, ID_MOUNTS_BOX, "", 160, 230, 340, 70,
                              ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN,
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL, 0);
    mountsBox.setFont(font, true);
    mountsNote.create(page, ID_MOUNTS_NOTE,
                      "（1行に1つ：/パス=local:フォルダ または object:ストア名/プレフィックス、続けて ,quota-bytes=N ,quota-files=N）",
                      160, 304, 340, 40);
    mountsNote.setFont(font, true);
}

namespace {

// A multi-line box's lines end in CR LF; the record's in LF.
std::string boxLines(const std::string& lines)
{
    std::string text;
    for (char each : lines) {
        if (each == '\n') text += '\r';
        text += each;
    }
    return text;
}

std::string recordLines(const std::string& box)
{
    std::string text;
    for (char each : box)
        if (each != '\r') text += each;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

void DialogAccount::showAccess(const DataAccount& shown)
{
    groupsBox.setText(SettingRows::joinList(shown.getGroups()));
    ProtocolBoxes::show(protocolBoxes, shown.getLimits().protocols);
    storageBox.setText(shown.getLimits().storage.empty() ? std::string("local") : shown.getLimits().storage);
    mountsBox.setText(boxLines(shown.getLimits().mounts));
}

bool DialogAccount::checkAccess()
{
    const auto refuse = [this](const std::string& text, HWND control) {
        showTab(3);
        SetFocus(control);
        messageBox(text, programTitle + MESSAGE_CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
        return false;
    };
    for (HWND box : {groupsBox.getHwnd(), storageBox.getHwnd()})
        if (orva3::windows::FieldText::holdsControl(box))
            return refuse(orva3::windows::FieldText::controlRefusal(box), box);
    const std::vector<std::string> known = knownGroups();
    for (const std::string& name : SettingRows::splitList(groupsBox.getText())) {
        if (!SettingRows::accepts(rowOf("groups"), SettingValue{.text = name}))
            return refuse("グループ名「" + name + "」は使用できません。", groupsBox.getHwnd());
        bool exists = false;
        for (const std::string& group : known) exists = exists || group == name;
        if (!exists) return refuse("グループ「" + name + "」は存在しません。", groupsBox.getHwnd());
    }
    if (!ProtocolBoxes::anyChecked(protocolBoxes)) return refuse("プロトコルを一つ以上選択して下さい。", protocolBoxes[0].getHwnd());
    if (!SettingRows::accepts(rowOf("storage"), SettingValue{.text = storageBox.getText()}))
        return refuse("ストレージは local、または object:ストア名/プレフィックス（一覧のストア）で指定して下さい。",
                      storageBox.getHwnd());
    if (!AccountMounts::isValid(recordLines(mountsBox.getText())))
        return refuse("マウントは 1 行に 1 つ、/パス=local:フォルダ または /パス=object:ストア名/プレフィックス の形で、"
                      "同じパスを二度使わずに指定して下さい（続けて ,quota-bytes=N ,quota-files=N）。",
                      mountsBox.getHwnd());
    return true;
}

void DialogAccount::storeAccess(DataAccount& target)
{
    target.setGroups(SettingRows::joinList(groupsBox.getText()));
    target.limits().protocols = ProtocolBoxes::field(protocolBoxes);
    fieldOf("storage").set(target, storageBox.getText());
    target.limits().mounts = AccountMounts::write(AccountMounts::read(recordLines(mountsBox.getText())));
}

// The group chosen in the list put at the end of the groups' box, unless
// the box names it already.
void DialogAccount::offerGroup()
{
    const int chosen = knownGroupList.getSelection();
    if (chosen < 0 || chosen >= static_cast<int>(offeredGroups.size())) return;
    std::vector<std::string> names = SettingRows::splitList(groupsBox.getText());
    for (const std::string& name : names)
        if (name == offeredGroups[chosen]) return;
    names.push_back(offeredGroups[chosen]);
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ",") + name;
    groupsBox.setText(list);
}
