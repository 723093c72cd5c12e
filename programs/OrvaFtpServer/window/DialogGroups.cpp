/*
 * Runs the group list and the fields below it. To add or change, a handler packs the trimmed
 * fields into an AccountEdit and passes it to GroupOperations with a GroupEdit; a refusal is shown
 * in a message box, while a success is recorded and the list read again. The member groups mirrors
 * the list row by row, so a row's index is also its index there, and the version kept in it is
 * what a change or removal is checked against. Names and homes pass through AdminWords::toShown on
 * the way in, and refusals come back through WindowInstallation::shown.
 */
#include "DialogGroups.h"

#include "EditConflict.h"

#include "../administration/AdminWords.h"
#include "../administration/GroupOperations.h"
#include "../records/AccountFields.h"
#include "../records/CommandId.h"
#include "../records/DataLock.h"
#include "../server/ProgramIcons.h"
#include "../services/ProgramGlobals.h"
#include "GothicFont.h"
#include "ProtocolBoxes.h"
#include "WindowInstallation.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineString.h"
#include "orva3/windows/Control/FieldText.h"
#include "orva3/windows/Image/Image.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

using namespace CommandId;

namespace {

const char* const CAPTION_SUFFIX = "　－グループ－";
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD TAB_STOP_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// The dialog shows and takes megabytes, the records hold bytes: a typed 5 is passed on as 5242880.
// The way back is an integer division, so only whole megabytes are shown.
constexpr long long MEGABYTE = 1048576;

// The window's edit: the desktop's user recorded with each change
// (WindowInstallation.h) once the group operation is done.
class GroupEdit : public WindowInstallation {
public:
    // Lets the dialog's handlers call the base's done(). They do so only after an outcome that is
    // done(), so a refused edit records nothing.
    void recorded() { done(); }
};

// The quota row of the account table, found by the control identifier this dialog's quota box
// shares with it. readFields takes both the accepted range and the refusal text from it, so a
// group's quota follows the account's rule. A table without the row is a programming error, hence
// the exception instead of a default.
const SettingRow& quotaRow()
{
    for (const RecordField<DataAccount>& field : AccountFields::all())
        if (field.row.pageControl == ID_QUOTA_BYTES_BOX) return field.row;
    throw std::logic_error("the account table has no byte quota row");
}

std::string trimmed(const std::string& text)
{
    return orva3::UtilityString::trim(text, orva3::define::DefineString::TRIM_BOTH);
}

}  // namespace

DialogGroups::DialogGroups(HINSTANCE instance) : RecordDialog(instance, "IDD_GROUPS") {}

DialogGroups::~DialogGroups() = default;

int DialogGroups::processInitDialog()
{
    GothicFont::create(font, GothicFont::NORMAL);
    setWindowText(programTitle + CAPTION_SUFFIX);
    setIcon(ICON_BIG, iconMain.getIcon());
    headingLabel.create(window, ID_HEADER, "アカウントグループ：", 15, 10, 300, 22);
    headingLabel.setFont(font, true);
    // Single selection is what lets selectedRow stop at the first selected item. LVS_SHOWSELALWAYS
    // keeps that row marked while the focus is in the fields, where the user edits what 変更 will
    // write to it.
    groupList.create(window, ID_GROUP_LIST, "", 15, 35, 495, 150,
                     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                     0);
    groupList.setExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    groupList.addColumn("グループ名", 120);
    groupList.addColumn("ホーム", 160);
    groupList.addColumn("容量制限(MB)", 95);
    groupList.addColumn("プロトコル", 115);

    const struct {
        orva3::windows::Label& label;
        int labelId;
        const char* text;
        orva3::windows::EditBox& box;
        int boxId;
        int width;
        int y;
    } fields[] = {
        {nameLabel, ID_GROUP_NAME_LABEL, "グループ名：", nameBox, ID_GROUP_NAME_BOX, 180, 197},
        {homeLabel, ID_GROUP_HOME_LABEL, "ホーム（%u：ユーザ名）：", homeBox, ID_GROUP_HOME_BOX, 250, 227},
        {quotaLabel, ID_QUOTA_BYTES_LABEL, "容量制限(MB)：", quotaBox, ID_QUOTA_BYTES_BOX, 90, 257},
    };
    for (const auto& field : fields) {
        // The label sits 4 pixels below the top of its box so that its text lines up with the text
        // inside the 23 pixel high box.
        field.label.create(window, field.labelId, field.text, 15, field.y + 4, 180, 22);
        field.label.setFont(font, true);
        field.box.create(window, field.boxId, "", 200, field.y, field.width, 23, ES_AUTOHSCROLL, EDIT_BASE,
                         WS_EX_CLIENTEDGE);
        field.box.setFont(font, true);
    }
    protocolsLabel.create(window, ID_PROTOCOLS_LABEL, "許可するプロトコル：", 15, 291, 180, 22);
    protocolsLabel.setFont(font, true);
    ProtocolBoxes::create(window, protocolBoxes, ID_PROTOCOL_FIRST, 30, 313, font);

    const struct {
        orva3::windows::Button& button;
        int id;
        const char* text;
        int x;
    } buttons[] = {{addButton, ID_GROUP_ADD, "追加", 15},
                   {changeButton, ID_GROUP_CHANGE, "変更", 106},
                   {deleteButton, ID_GROUP_DELETE, "削除", 197},
                   {closeButton, IDCANCEL, "閉じる", 425}};
    for (const auto& button : buttons) {
        button.button.create(window, button.id, button.text, button.x, 348, 85, 34, BS_PUSHBUTTON, TAB_STOP_BASE);
        button.button.setFont(font, true);
    }
    // A default account gives the fields their starting values through the same path as a selected
    // group; the empty name then asks showGroups for no particular row.
    DataAccount none;
    showFields(none);
    showGroups("");
    orva3::UtilityWindow::centerWindow(window);
    SetFocus(nameBox.getHwnd());
    return 0;
}

// Reads into a local list first: when the read is refused, the function returns with the rows,
// groups and the running dataGroupList as they were. The lock covers only the assignment to
// dataGroupList, not the read or the drawing of the rows.
void DialogGroups::showGroups(const std::string& selected)
{
    GroupEdit edit;
    DataAccountList read;
    try {
        read = GroupOperations::read(edit);
    } catch (const AdminError& refusal) {
        messageBox(WindowInstallation::shown(refusal), programTitle + CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
        return;
    }
    {
        // The next login meets the groups as the edit left them; a store's
        // follower brings the same from its notice.
        DataLock::Guard guard(DataLock::get());
        dataGroupList = read;
    }
    // Emptied before the rows go, so that a notification sent while they are deleted finds no
    // group to show.
    groups.clear();
    groupList.deleteAllItems();
    for (const DataAccount& group : read.getList()) {
        const int row = groupList.getItemCount();
        groupList.addItem(0, group.getName());
        groupList.setItemText(row, 1, group.getUserDir());
        groupList.setItemText(row, 2, std::to_string(group.getLimits().quotaBytes / MEGABYTE));
        groupList.setItemText(row, 3, ProtocolBoxes::shown(group.getLimits().protocols));
        // Selecting a row sends LVN_ITEMCHANGED at once, before this group is pushed to groups.
        // For row 2 groups then holds two entries, the range test in processNotify fails and the
        // fields keep their content; a caller that wants them refilled calls showFields itself.
        if (group.getName() == selected)
            groupList.setItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        groups.push_back(group);
    }
}

void DialogGroups::showFields(const DataAccount& group)
{
    nameBox.setText(group.getName());
    homeBox.setText(group.getUserDir());
    quotaBox.setText(std::to_string(group.getLimits().quotaBytes / MEGABYTE));
    ProtocolBoxes::show(protocolBoxes, group.getLimits().protocols);
}

// The focus moves before the message box opens, so the user is back on the field in question when
// it closes.
void DialogGroups::refuse(const std::string& text, HWND field)
{
    SetFocus(field);
    messageBox(text, programTitle + CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
}

// Checks first and appends afterwards: a false return leaves options untouched. The first field to
// fail is the one reported, in the order text boxes, quota, protocols.
bool DialogGroups::readFields(std::vector<std::pair<std::string, std::string>>& options)
{
    using AdminWords::toShown;
    for (HWND box : {nameBox.getHwnd(), homeBox.getHwnd(), quotaBox.getHwnd()}) {
        if (!orva3::windows::FieldText::holdsControl(box)) continue;
        refuse(orva3::windows::FieldText::controlRefusal(box), box);
        return false;
    }
    const std::string quota = trimmed(quotaBox.getText());
    // The order matters, since each test guards the next. An empty text or a non-digit such as
    // "-1" never reaches std::stoll, which would throw, and at most 12 digits keep the product in
    // range: 999999999999 * 1048576 is about 1.05e18, below the long long limit of about 9.22e18.
    if (quota.empty() || quota.size() > 12 || quota.find_first_not_of("0123456789") != std::string::npos ||
        !SettingRows::accepts(quotaRow(), SettingValue{.number = std::stoll(quota) * MEGABYTE})) {
        refuse(quotaRow().pageRefusal, quotaBox.getHwnd());
        return false;
    }
    if (!ProtocolBoxes::anyChecked(protocolBoxes)) {
        refuse("プロトコルを一つ以上選択して下さい。", protocolBoxes[0].getHwnd());
        return false;
    }
    const std::string home = trimmed(homeBox.getText());
    // An empty home box adds no "dir" option at all, rather than one with an empty value.
    if (!home.empty()) options.emplace_back("dir", toShown(home));
    options.emplace_back("quota-bytes", std::to_string(std::stoll(quota) * MEGABYTE));
    options.emplace_back("protocols", ProtocolBoxes::field(protocolBoxes));
    return true;
}

// The selected row, or -1 when there is none. The upper bound keeps the result usable as an index
// into groups, which callers rely on without a further test.
int DialogGroups::selectedRow()
{
    const int row = groupList.getNextItem(-1, LVNI_SELECTED);
    return row >= 0 && row < static_cast<int>(groups.size()) ? row : -1;
}

// The name is not among the options: it goes into edit.name, and the add operation judges it. On
// success the list is read again and the new group's row selected by its name.
void DialogGroups::addGroup()
{
    AccountEdit edit;
    edit.name = AdminWords::toShown(trimmed(nameBox.getText()));
    if (!readFields(edit.options)) return;
    GroupEdit installation;
    const AdminOutcome outcome = GroupOperations::add(installation, edit);
    if (!outcome.done()) return refuse(WindowInstallation::shown(*outcome.refusal), nameBox.getHwnd());
    installation.recorded();
    showGroups(trimmed(nameBox.getText()));
}

// Applies the fields to the selected group in up to two tries. The first carries the version the
// list showed; if it is refused as STALE the user is asked, and Yes repeats the change without a
// version, while No drops the typed values and shows the group as it is now.
void DialogGroups::changeGroup()
{
    const int row = selectedRow();
    if (row < 0) return;
    AccountEdit edit;
    edit.name = AdminWords::toShown(groups[row].getName());
    const std::string newName = trimmed(nameBox.getText());
    // edit.name keeps the old name, by which the group is found; rename is set only for a real
    // difference, so an unchanged name is not sent as a rename.
    if (newName != groups[row].getName()) edit.rename = AdminWords::toShown(newName);
    if (!readFields(edit.options)) return;
    // Over the version the list showed: another's edit since is asked about,
    // as the pages ask at Apply (EditConflict.h).
    edit.version = groups[row].getVersion();
    GroupEdit installation;
    const AdminOutcome first = GroupOperations::change(installation, edit);
    const bool stale = !first.done() && first.refusal->kind == AdminRefusal::STALE;
    if (stale) {
        // showGroups replaces groups, after which row may stand for another group; the name is
        // what finds this one again.
        const std::string name = groups[row].getName();
        if (!EditConflict::overwrite(window, {name})) {
            showGroups(name);
            for (const DataAccount& group : groups)
                if (group.getName() == name) showFields(group);
            return;
        }
        // Without a version the second try is no longer compared with the one the list showed,
        // which is what the user just agreed to.
        edit.version.reset();
    }
    // Unless the first try was stale its outcome is final, and running the change again would
    // apply it twice.
    const AdminOutcome outcome = stale ? GroupOperations::change(installation, edit) : first;
    if (!outcome.done()) return refuse(WindowInstallation::shown(*outcome.refusal), nameBox.getHwnd());
    installation.recorded();
    showGroups(newName);
}

// Asks before anything else is done, and passes the listed version with the name. After a removal
// the fields return to the default account's values, since the group they showed is gone.
void DialogGroups::removeGroup()
{
    const int row = selectedRow();
    if (row < 0) return;
    if (messageBox("本当に削除してもよろしいですか？", programTitle + CAPTION_SUFFIX, MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    GroupEdit installation;
    // A group another changed since the list showed it is not removed: the
    // list shows it as it is, with why.
    const AdminOutcome outcome = GroupOperations::remove(installation, AdminWords::toShown(groups[row].getName()),
                                                         groups[row].getVersion());
    if (!outcome.done() && outcome.refusal->kind == AdminRefusal::STALE) showGroups(groups[row].getName());
    if (!outcome.done()) return refuse(WindowInstallation::shown(*outcome.refusal), groupList.getHwnd());
    installation.recorded();
    showGroups("");
    DataAccount none;
    showFields(none);
}

int DialogGroups::processNotify(NMHDR* header)
{
    if (header != nullptr && header->hwndFrom == groupList.getHwnd() && header->code == LVN_ITEMCHANGED) {
        const NMLISTVIEW* change = reinterpret_cast<NMLISTVIEW*>(header);
        // The message also comes for a row that loses its selection: moving from row 0 to row 1
        // reports both, and only the one whose new state holds LVIS_SELECTED may fill the fields.
        // iItem can be -1, which the range test keeps away from groups.
        if ((change->uNewState & LVIS_SELECTED) != 0 && change->iItem >= 0 &&
            change->iItem < static_cast<int>(groups.size()))
            showFields(groups[change->iItem]);
        return 1;
    }
    return RecordDialog::processNotify(header);
}

int DialogGroups::processCommand(WORD id, WORD, HWND control)
{
    // A button is recognised by its identifier or by its window handle; the null test keeps a
    // command without a control from matching a button that has no window.
    const auto is = [id, control](int command, orva3::windows::Button& button) {
        return id == command || (control != nullptr && control == button.getHwnd());
    };
    if (is(ID_GROUP_ADD, addButton)) {
        addGroup();
    } else if (is(ID_GROUP_CHANGE, changeButton)) {
        changeGroup();
    } else if (is(ID_GROUP_DELETE, deleteButton)) {
        removeGroup();
    } else if (id == IDCANCEL || is(IDCANCEL, closeButton)) {
        // Esc and the title bar's close box arrive as IDCANCEL too. The result is 0 in each case,
        // as the edits were applied when their buttons were pressed and nothing is left to hand
        // back.
        EndDialog(window, 0);
    }
    return 1;
}
