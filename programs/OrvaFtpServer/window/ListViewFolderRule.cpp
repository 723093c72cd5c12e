/*
 * Keeps one line of rule text per row in a vector that runs parallel to the list view, so index n
 * in the vector is row n on screen. Text comes in through setRules, is changed by putLine, setLine
 * and deleteLine, and goes out again through getRules as the stored lines, not as the cells show
 * them. Each change must touch vector and row together, and the rows must not be sorted, or a row
 * would show one rule and edit another.
 */
#include "ListViewFolderRule.h"

#include "../records/CommandId.h"
#include "../records/OperationNames.h"

using orva3::session::SessionPolicy;

ListViewFolderRule::ListViewFolderRule() {}

ListViewFolderRule::~ListViewFolderRule() {}

void ListViewFolderRule::createColumns()
{
    addColumn("フォルダ", 160);
    addColumn("許可する操作", 300);
}

void ListViewFolderRule::setRules(const std::string& text)
{
    deleteAllItems();
    lines = OperationNames::ruleLines(text);
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        addItem(0, "");
        writeCells(row);
    }
}

std::string ListViewFolderRule::getRules() const
{
    std::string text;
    // A newline goes between lines, none after the last: "a" and "b" give "a\nb".
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string ListViewFolderRule::getLine(int row) const
{
    return row >= 0 && row < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row)] : std::string();
}

int ListViewFolderRule::putLine(const std::string& line)
{
    SessionPolicy::FolderRule added;
    const bool readable = OperationNames::parseRule(line, added);
    // Folders are compared by parsed path, so two lines that differ in spelling or in operations
    // but give the same path count as one rule. A line that cannot be parsed matches nothing and
    // is appended; unreadable rows already there are passed over.
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        SessionPolicy::FolderRule kept;
        if (readable && OperationNames::parseRule(lines[static_cast<std::size_t>(row)], kept) &&
            kept.path == added.path) {
            setLine(row, line);
            return row;
        }
    }
    lines.push_back(line);
    addItem(0, "");
    // The new line went to the end of both vector and list, so with three rows before, its row is
    // 3.
    const int row = static_cast<int>(lines.size()) - 1;
    writeCells(row);
    return row;
}

void ListViewFolderRule::setLine(int row, const std::string& line)
{
    if (row < 0 || row >= static_cast<int>(lines.size())) return;
    lines[static_cast<std::size_t>(row)] = line;
    writeCells(row);
}

void ListViewFolderRule::deleteLine(int row)
{
    if (row < 0 || row >= static_cast<int>(lines.size())) return;
    lines.erase(lines.begin() + row);
    deleteItem(row);
}

int ListViewFolderRule::firstUnreadable() const
{
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        SessionPolicy::FolderRule rule;
        if (!OperationNames::parseRule(lines[static_cast<std::size_t>(row)], rule)) return row;
    }
    return -1;
}

int ListViewFolderRule::selectedRow()
{
    return getNextItem(-1, LVNI_SELECTED);
}

void ListViewFolderRule::selectRow(int row)
{
    if (row < 0) return;
    setItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void ListViewFolderRule::writeCells(int row)
{
    const std::string& line = lines[static_cast<std::size_t>(row)];
    SessionPolicy::FolderRule rule;
    if (OperationNames::parseRule(line, rule)) {
        setItemText(row, 0, rule.path);
        setItemText(row, 1, OperationNames::shownList(rule.allowed));
    } else {
        setItemText(row, 0, line);
        setItemText(row, 1, "（規則として読めません）");
    }
}

int ListViewFolderRule::notifyDoubleClick(NMHDR*)
{
    // The selection is -1 when nothing is selected, as after a double click on empty space; no
    // command is sent then.
    if (selectedRow() >= 0)
        SendMessageA(getParent(), WM_COMMAND, MAKEWPARAM(CommandId::ID_FOLDER_RULE_CHANGE, 0), 0);
    return 1;
}

int ListViewFolderRule::notifyListKey(WORD key)
{
    if (key == VK_DELETE && selectedRow() >= 0)
        SendMessageA(getParent(), WM_COMMAND, MAKEWPARAM(CommandId::ID_FOLDER_RULE_DELETE, 0), 0);
    return 0;
}
