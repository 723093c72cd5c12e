/*
 * Shows failure rules as rows of text and passes the user's wishes to the parent page as commands.
 * Column 0 holds the rule's id, through which getFailure finds the rule in the attached list.
 * Double click, Delete and the right-click menu share one condition, isEditingAllowed, so the list
 * and check box have to be attached before the rows can be edited.
 */
#include "ListViewFailure.h"

#include <iterator>

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "RequestTypes.h"
#include "StatusColumnDraw.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/windows/Menu/PopUpMenu.h"

namespace {
const char* const RULE_ENABLED = "有効";
const char* const RULE_DISABLED = "無効";

std::string numberText(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}
}  // namespace

ListViewFailure::ListViewFailure() : failureList(nullptr), enableCheck(nullptr) {}

ListViewFailure::~ListViewFailure() {}

// writeCells fills columns 1 to 10 by number and notifyCustomDraw colours column 1, so a change of
// order here has to be made there too.
void ListViewFailure::createColumns()
{
    deleteAllColumns();
    addColumn("ID", 30);
    addColumn("有効", 40);
    addColumn("名前", 80);
    addColumn("ユーザ", 80);
    addColumn("IPアドレス", 80);
    addColumn("要求タイプ", 60);
    addColumn("メソッド", 80);
    addColumn("オプション", 80);
    addColumn("応答タイプ", 60);
    addColumn("コード", 60);
    addColumn("メッセージ", 180);
}

void ListViewFailure::setFailureList(DataFailureList* list)
{
    failureList = list;
}

// The box is kept by pointer and must outlive its use here; until one is set, editing is refused.
void ListViewFailure::setEnableCheckBox(orva3::windows::CheckBox* box)
{
    enableCheck = box;
}

// The type is an index into the label table. A value outside it, such as -1, is shown as its
// number, so an unknown type stays visible and nothing is read past the table.
std::string ListViewFailure::requestTypeText(int requestType)
{
    if (requestType >= 0 && requestType < static_cast<int>(std::size(RequestTypes::REQUEST_LABELS)))
        return RequestTypes::REQUEST_LABELS[requestType];
    return numberText(requestType);
}

std::string ListViewFailure::responseTypeText(int responseType)
{
    if (responseType >= 0 && responseType < static_cast<int>(std::size(RequestTypes::RESPONSE_LABELS)))
        return RequestTypes::RESPONSE_LABELS[responseType];
    return numberText(responseType);
}

// The count taken before the insertion is the new last row's index, which writeCells then fills.
void ListViewFailure::addFailure(const DataFailure& rule)
{
    const int row = getItemCount();
    addItem(0, numberText(rule.getId()));
    writeCells(row, rule);
}

// Column 0 is renewed too, or getFailure would look up the former id.
void ListViewFailure::updateFailure(int row, const DataFailure& rule)
{
    setItemNumber(row, 0, rule.getId());
    writeCells(row, rule);
}

void ListViewFailure::writeCells(int row, const DataFailure& rule)
{
    setItemText(row, 1, rule.isEnable() ? RULE_ENABLED : RULE_DISABLED);
    setItemText(row, 2, rule.getName());
    setItemText(row, 3, rule.getCondUserName());
    setItemText(row, 4, rule.getCondIpAddress());
    setItemText(row, 5, requestTypeText(rule.getRequestType()));
    setItemText(row, 6, rule.getMethod());
    setItemText(row, 7, rule.getOption());
    setItemText(row, 8, responseTypeText(rule.getResponseType()));
    setItemNumber(row, 9, rule.getCode());
    setItemText(row, 10, rule.getMessage());
}

// Only the row goes; removing the rule from the attached list is the caller's part.
void ListViewFailure::deleteFailure(int row)
{
    deleteItem(row);
}

// Returns a copy, so changing it does not alter the list. Without an attached list it is a default
// rule.
DataFailure ListViewFailure::getFailure(int row)
{
    if (failureList == nullptr) return DataFailure();
    return failureList->findById(getItemNumber(row, 0));
}

// The box is read at each event, so ticking or clearing it takes effect without a call to this
// class. The null test has to stand before getCheck.
bool ListViewFailure::isEditingAllowed()
{
    return serverStateText != SERVER_STATE_RUNNING && enableCheck != nullptr && enableCheck->getCheck() != 0;
}

int ListViewFailure::notifyDoubleClick(NMHDR*)
{
    if (isEditingAllowed()) SendMessageA(getParent(), WM_COMMAND, MAKEWPARAM(CommandId::ID_CHANGE, 0), 0);
    return 1;
}

int ListViewFailure::notifyListKey(WORD key)
{
    // Needs a selected row besides permission, so Delete on an empty list sends nothing.
    if (key == VK_DELETE && isEditingAllowed() && getNextItem(-1, LVNI_SELECTED) >= 0)
        SendMessageA(getParent(), WM_COMMAND, MAKEWPARAM(CommandId::ID_DELETE, 0), 0);
    return 0;
}

int ListViewFailure::notifyRightClick(NMHDR* header)
{
    if (!isEditingAllowed()) return 1;
    orva3::windows::PopUpMenu menu;
    menu.create();
    menu.addItem("追加(&A)", CommandId::ID_ADD);
    menu.addItem("変更(&M)", CommandId::ID_CHANGE);
    menu.addItem("削除(&R)", CommandId::ID_DELETE);
    menu.addSeparator();
    menu.addItem("上へ(&U)", CommandId::ID_MOVE_UP);
    menu.addItem("下へ(&D)", CommandId::ID_MOVE_DOWN);
    menu.addSeparator();
    menu.addItem("キャンセル", CommandId::ID_MENU_CANCEL);
    // Owned by the list's parent, the page, which therefore receives the chosen command.
    menu.trackAtCursor(GetParent(header->hwndFrom), 0, nullptr);
    return 1;
}

int ListViewFailure::notifyCustomDraw(NMHDR* header)
{
    // The status is column 1 here, and its text is compared with the same constant writeCells puts
    // there.
    return drawStatusColumn(*this, header, 1, RULE_ENABLED);
}
