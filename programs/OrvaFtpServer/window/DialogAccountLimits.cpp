// The account dialog's 「制限」 tab: what the account may do (an operation
// allowed is checked), its folder rules (a list, each rule edited in the
// folder-rule dialog with the same ticks), speeds, session limit,
// addresses, quota, expiry and TLS. Each field is a row of the account
// table (AccountFields.cpp): its control, its check and its refusal come
// from it.
#include <string>

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "../records/AccountFields.h"
#include "../records/OperationNames.h"
#include "DialogAccount.h"
#include "DialogFolderRule.h"
#include "TabPage.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineString.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/windows/Control/FieldText.h"

using namespace CommandId;
using orva3::session::SessionPolicy;

namespace {

const char* const MESSAGE_CAPTION_SUFFIX = "　－ユーザ設定－";
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
const DWORD CHECK_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// One entry of the table the seven limit boxes are built from. The label and box members are
// control ids, and the box id is also the key by which fieldOf finds the account table's row, so
// it ties the control on screen to the field it edits. The column and row are cells of a grid,
// turned into pixels by createLimitsTab.
struct LimitBox {
    int label;
    const char* text;
    int box;
    int width;
    int column;  // 0: at the left, 1: at the right
    // Counted down from LIMITS_Y in steps of LIMIT_ROW. The right half of row 3 belongs to the TLS
    // check box, which is placed by hand and has no entry here.
    int row;
};
// The rows' controls, in the order of AccountLimits: two to a row, the
// addresses beside the TLS switch, so that the tab stays no taller than
// the settings window.
const LimitBox LIMIT_BOXES[7] = {
    {ID_ACCOUNT_DOWNLOAD_LABEL, "ダウンロード(KiB/秒)：", ID_ACCOUNT_DOWNLOAD_BOX, 80, 0, 0},
    {ID_ACCOUNT_UPLOAD_LABEL, "アップロード(KiB/秒)：", ID_ACCOUNT_UPLOAD_BOX, 80, 1, 0},
    {ID_MAX_SESSIONS_LABEL, "同時セッション数：", ID_MAX_SESSIONS_BOX, 80, 0, 1},
    {ID_ALLOW_FROM_LABEL, "接続元アドレス：", ID_ALLOW_FROM_BOX, 200, 0, 3},
    {ID_QUOTA_BYTES_LABEL, "容量制限(MB)：", ID_QUOTA_BYTES_BOX, 80, 1, 1},
    {ID_QUOTA_FILES_LABEL, "ファイル数制限：", ID_QUOTA_FILES_BOX, 80, 0, 2},
    {ID_EXPIRES_LABEL, "有効期限(YYYY-MM-DD)：", ID_EXPIRES_BOX, 95, 1, 2},
};
// Where the tab's parts stand (in the page's coordinates, before the
// desktop's entries grow their rows).
constexpr int RULES_Y = 96;
constexpr int RULE_LIST_HEIGHT = 78;
// The buttons' line, the list and a gap of 6 below the rules' top: 96 + 38 + 78 + 6 = 218. A
// taller list moves every limit box down with it.
constexpr int LIMITS_Y = RULES_Y + 38 + RULE_LIST_HEIGHT + 6;
constexpr int LIMIT_ROW = 26;

// Finds the row by comparing control ids. The callers use the result without testing it, so each
// box id in LIMIT_BOXES must be the pageControl of some row.
const RecordField<DataAccount>* fieldOf(int control)
{
    for (const RecordField<DataAccount>& field : AccountFields::all())
        if (field.row.pageControl == control) return &field;
    return nullptr;
}

}  // namespace

// Makes the controls without values; showLimits fills them afterwards. The page is kept in
// pages[1], the slot showTab(1) brings up.
void DialogAccount::createLimitsTab()
{
    // In the dialog's coordinates less PAGE_TOP.
    const HWND page = pages[1] = TabPage::create(window, PAGE_TOP, PAGE_BOTTOM);
    operationsLabel.create(page, ID_OPERATIONS_GROUP, "許可する操作：", 20, 4, 200, 22);
    operationsLabel.setFont(font, true);
    // Three boxes to a line, and box number index stands for permission bit 1 << index; showLimits
    // and storeLimits count on the same pairing. Box 5 stands at x = 30 + 2 * 150 = 330, y = 25 +
    // 1 * 23 = 48, for bit 32.
    for (int index = 0; index < 9; ++index) {
        const int x = 30 + (index % 3) * 150;
        const int y = 25 + (index / 3) * 23;
        operationBoxes[index].create(page, ID_OPERATION_FIRST + index, OperationNames::shown(1 << index), x, y, 145,
                                     22, BS_AUTOCHECKBOX, CHECK_BASE);
        operationBoxes[index].setFont(font, true);
    }
    // The rules' caption and their buttons on one line, the list below.
    folderRulesLabel.create(page, ID_FOLDER_RULES_LABEL, "フォルダ規則：", 20, RULES_Y + 8, 200, 22);
    folderRulesLabel.setFont(font, true);
    // Holds references, so the loop creates the dialog's own button members and not copies. The
    // buttons start at x = 235, 326 and 417, and the last ends at 502, level with the list's right
    // edge.
    struct RuleButton {
        orva3::windows::Button& button;
        int id;
        const char* text;
    } buttons[] = {{ruleAddButton, ID_FOLDER_RULE_ADD, "追加..."},
                   {ruleChangeButton, ID_FOLDER_RULE_CHANGE, "変更..."},
                   {ruleDeleteButton, ID_FOLDER_RULE_DELETE, "削除"}};
    for (int index = 0; index < 3; ++index) {
        buttons[index].button.create(page, buttons[index].id, buttons[index].text, 235 + index * 91, RULES_Y, 85, 34,
                                     BS_PUSHBUTTON, BUTTON_BASE);
        buttons[index].button.setFont(font, true);
    }
    folderRuleList.create(page, ID_FOLDER_RULES_BOX, "", 20, RULES_Y + 38, 482, RULE_LIST_HEIGHT,
                          WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                              LVS_SINGLESEL,
                          0);
    folderRuleList.setExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    folderRuleList.createColumns();
    // The quota in bytes, column 1 and row 1, gets x = 260 and y = 218 + 26 = 244; its label is
    // 150 wide, so its box starts at 410.
    for (int index = 0; index < 7; ++index) {
        const LimitBox& place = LIMIT_BOXES[index];
        const int x = place.column == 1 ? 260 : 20;
        const int y = LIMITS_Y + place.row * LIMIT_ROW;
        limitLabels[index].create(page, place.label, place.text, x, y + 4, place.column == 1 ? 150 : 145, 22);
        limitLabels[index].setFont(font, true);
        limitBoxes[index].create(page, place.box, "", x + (place.column == 1 ? 150 : 145), y, place.width, 23,
                                 ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
        limitBoxes[index].setFont(font, true);
    }
    // Starts 10 to the right of the address box, which ends at 20 + 145 + 200 = 365; widening that
    // box needs this one moved.
    requireTlsBox.create(page, ID_REQUIRE_TLS, "TLS 接続を必須にする", 375, LIMITS_Y + 3 * LIMIT_ROW + 4, 135, 22,
                         BS_AUTOCHECKBOX, CHECK_BASE);
    requireTlsBox.setFont(font, true);
}

// TCM_SETCURSEL sends no TCN_SELCHANGE, so the pages are switched here by hand, and processNotify
// can call this without being called back. The null tests allow a call before the tab or some of
// its pages exist.
void DialogAccount::showTab(int index)
{
    if (tab != nullptr) SendMessageA(tab, TCM_SETCURSEL, index, 0);
    for (int shown = 0; shown < 4; ++shown)
        if (pages[shown] != nullptr) ShowWindow(pages[shown], shown == index ? SW_SHOW : SW_HIDE);
}

int DialogAccount::processNotify(NMHDR* header)
{
    if (header != nullptr && header->hwndFrom == tab && header->code == TCN_SELCHANGE) {
        showTab(static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0)));
        return 1;
    }
    if (header != nullptr && header->hwndFrom == folderRuleList.getHwnd()) return folderRuleList.reflectNotify(header);
    // Delete on the keys' list is 削除 of the selected key, as on the
    // folder rules' list.
    if (header != nullptr && header->hwndFrom == keyList.getHwnd() && header->code == LVN_KEYDOWN) {
        // LVN_KEYDOWN carries an NMLVKEYDOWN, which makes the cast valid. The key goes through
        // keyCommand so that it asks the same question as the button before a key is removed.
        if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE && keyList.getNextItem(-1, LVNI_SELECTED) >= 0)
            keyCommand(ID_SSH_KEY_REMOVE, nullptr);
        return 1;
    }
    return RecordDialog::processNotify(header);
}

// The permission's bits name what is denied, so a clear bit gives a ticked box: a permission of 5
// leaves boxes 0 and 2 unticked and ticks the rest.
void DialogAccount::showLimits(const DataAccount& shown)
{
    for (int index = 0; index < 9; ++index)
        operationBoxes[index].setCheck((shown.getPermission() & (1 << index)) == 0 ? BST_CHECKED : BST_UNCHECKED);
    folderRuleList.setRules(shown.getLimits().folderRules);
    for (int index = 0; index < 7; ++index) {
        const RecordField<DataAccount>* field = fieldOf(LIMIT_BOXES[index].box);
        std::string text = field->get(shown);
        // The record counts in smaller units than the page shows. With a pageScale of 1024, a
        // stored 10240 appears as 10, and storeLimits multiplies it back.
        if (field->row.type == SettingType::NUMBER && field->row.pageScale > 1)
            text = std::to_string(std::stoll(text) / field->row.pageScale);
        limitBoxes[index].setText(text);
    }
    requireTlsBox.setCheck(shown.getLimits().requireTls ? BST_CHECKED : BST_UNCHECKED);
}

// Stops at the first refusal, the folder rules before the boxes in table order. It has to pass
// before storeLimits runs, which converts the numbers without checking their digits.
bool DialogAccount::checkLimits()
{
    // Returns false so that a check can refuse and leave in one statement. The tab is shown before
    // the focus is set, since the field may be on a hidden page.
    const auto refuse = [this](const SettingRow& row, HWND control) {
        showTab(1);
        SetFocus(control);
        messageBox(row.pageRefusal, programTitle + MESSAGE_CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
        return false;
    };
    // A line the records could not read is refused until it is mended or
    // deleted: it is shown selected.
    const int unreadable = folderRuleList.firstUnreadable();
    if (unreadable >= 0) {
        folderRuleList.selectRow(unreadable);
        return refuse(AccountFields::folderRules().row, folderRuleList.getHwnd());
    }
    for (int index = 0; index < 7; ++index) {
        const RecordField<DataAccount>* field = fieldOf(LIMIT_BOXES[index].box);
        // Tested on the box itself, before the text is trimmed, and answered with its own message
        // in place of the row's pageRefusal.
        if (orva3::windows::FieldText::holdsControl(limitBoxes[index].getHwnd())) {
            showTab(1);
            SetFocus(limitBoxes[index].getHwnd());
            messageBox(orva3::windows::FieldText::controlRefusal(limitBoxes[index].getHwnd()),
                       programTitle + MESSAGE_CAPTION_SUFFIX, MB_OK | MB_ICONERROR);
            return false;
        }
        const std::string text = orva3::UtilityString::trim(limitBoxes[index].getText(), orva3::define::DefineString::TRIM_BOTH);
        SettingValue value;
        if (field->row.type == SettingType::NUMBER) {
            // Only plain digits pass, so "-1", "1.5" and an empty box are refused. The cap of 12
            // digits keeps std::stoll from throwing and leaves room for the multiplication:
            // 999999999999 times 1048576 is about 1.05e18, still within 64 bits.
            if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
                return refuse(field->row, limitBoxes[index].getHwnd());
            value.number = std::stoll(text) * field->row.pageScale;
        } else if (field->row.type == SettingType::LIST) {
            // Joined just as storeLimits joins it, so the text checked is the text stored.
            value.text = SettingRows::joinList(text);
        } else {
            value.text = text;
        }
        // The row judges the scaled number, so its limits are in the record's units and not in
        // those typed.
        if (!SettingRows::accepts(field->row, value)) return refuse(field->row, limitBoxes[index].getHwnd());
    }
    return true;
}

void DialogAccount::storeLimits(DataAccount& target)
{
    int denied = 0;
    for (int index = 0; index < 9; ++index)
        if (operationBoxes[index].getCheck() != BST_CHECKED) denied |= 1 << index;
    // A new anonymous account whose operations nobody touched may only
    // list and download.
    if (target.getId() == 0 && denied == 0 && lowerName() == anonymousUserName)
        denied = AccountFields::anonymousDenied();
    // The boxes replace the bits within ALL_OPERATIONS; any others the target carries are kept as
    // they were.
    target.setPermission(denied | (target.getPermission() & ~SessionPolicy::ALL_OPERATIONS));
    target.limits().folderRules = OperationNames::keptRules(folderRuleList.getRules());
    for (int index = 0; index < 7; ++index) {
        const RecordField<DataAccount>* field = fieldOf(LIMIT_BOXES[index].box);
        std::string text = orva3::UtilityString::trim(limitBoxes[index].getText(), orva3::define::DefineString::TRIM_BOTH);
        if (field->row.type == SettingType::NUMBER) {
            // checkLimits refuses an empty number, so the "0" matters only when storing runs
            // without that check; it keeps std::stoll from throwing.
            text = std::to_string(std::stoll(text.empty() ? std::string("0") : text) * field->row.pageScale);
        } else if (field->row.type == SettingType::LIST) {
            text = SettingRows::joinList(text);
        }
        field->set(target, text);
    }
    target.limits().requireTls = requireTlsBox.getCheck() == BST_CHECKED;
}

// Works from what the boxes hold now, not from the stored account, so a folder rule can be edited
// against a name or folder not yet saved. With root D:\ftp\, folder /${user}/ and user guest, the
// text becomes /guest/, then \guest\, then \guest, and the result is D:\ftp\guest.
std::string DialogAccount::homeFolder()
{
    std::string root = dataConfig.getRootDir();
    while (root.size() > 3 && root.back() == '\\') root.pop_back();
    std::string below = orva3::UtilityString::replaceAll(userDirBox.getText(), "${user}", userBox.getText());
    below = orva3::UtilityString::replaceAll(below, "/", "\\");
    while (!below.empty() && below.back() == '\\') below.pop_back();
    // Added only when something is left, so an empty folder gives the root itself.
    if (!below.empty() && below.front() != '\\') below = "\\" + below;
    return root + below;
}

// True means the command was one of the three buttons', even when nothing changed because no row
// was selected or the user cancelled. Changes stay in the list until storeLimits reads it.
bool DialogAccount::folderRuleCommand(WORD id, HWND control)
{
    // The null test keeps a command without a control from matching a button that has no window
    // yet.
    const auto is = [id, control](int command, orva3::windows::Button& button) {
        return id == command || (control != nullptr && control == button.getHwnd());
    };
    const int row = folderRuleList.selectedRow();
    if (is(ID_FOLDER_RULE_ADD, ruleAddButton) || is(ID_FOLDER_RULE_CHANGE, ruleChangeButton)) {
        const bool adding = is(ID_FOLDER_RULE_ADD, ruleAddButton);
        if (!adding && row < 0) return true;
        // The dialog starts from this text and hands its result back in it; it is used only after
        // IDOK.
        std::string line = adding ? std::string() : folderRuleList.getLine(row);
        DialogFolderRule dialog(instance);
        dialog.setHome(homeFolder());
        if (dialog.doModal(window, line) != IDOK) return true;
        if (adding) {
            folderRuleList.selectRow(folderRuleList.putLine(line));
        } else {
            folderRuleList.setLine(row, line);
        }
        return true;
    }
    if (is(ID_FOLDER_RULE_DELETE, ruleDeleteButton)) {
        if (row < 0) return true;
        if (messageBox("本当に削除してもよろしいですか？", programTitle + MESSAGE_CAPTION_SUFFIX,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return true;
        folderRuleList.deleteLine(row);
        // Selects the rule that moved up into the gap, or the new last one: deleting row 2 of
        // three leaves two, and min(2, 1) selects row 1. When the list is emptied the argument is
        // -1.
        folderRuleList.selectRow(std::min(row, folderRuleList.getItemCount() - 1));
        return true;
    }
    return false;
}
