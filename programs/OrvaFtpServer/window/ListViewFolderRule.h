#pragma once
// The folder rules of the account dialog's 「制限」 tab: one row a rule, its
// folder and the operations allowed there in the window's names. Each row
// keeps its rule's line as the records hold it; a line the records could
// not read shows as it stands, marked, to be mended or deleted. A double
// click or Enter asks the dialog to change the selected rule, Delete to
// delete it (the commands of its buttons).
#include <string>
#include <vector>

#include "orva3/windows/ListView/ListView.h"

class ListViewFolderRule : public orva3::windows::ListView {
public:
    ListViewFolderRule();
    ~ListViewFolderRule() override;

    void createColumns();
    // The rules' text (one a line) into rows, and back.
    void setRules(const std::string& text);
    std::string getRules() const;
    // The row's line; empty for no row.
    std::string getLine(int row) const;
    // A rule's line added (or, for a folder that has a rule, put in its
    // place); the row it stands in.
    int putLine(const std::string& line);
    void setLine(int row, const std::string& line);
    void deleteLine(int row);
    // The first row whose line is no rule; -1 for none.
    int firstUnreadable() const;
    int selectedRow();
    void selectRow(int row);

    int notifyDoubleClick(NMHDR* header) override;
    int notifyListKey(WORD key) override;

private:
    void writeCells(int row);

    std::vector<std::string> lines;
};
