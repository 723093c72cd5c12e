#pragma once
// Report-view list control. The object keeps its own column and row counts
// (owners ask it, not the control). Calls may come from a thread other than
// the window's: each message then waits for the window's thread. The object
// takes no lock; callers sharing one list view between threads serialise.
#include "orva3/windows/Control/Control.h"
#include "orva3/windows/Control/LabelEditBox.h"

namespace orva3::windows {

class ListView : public Control {
public:
    ListView();
    ~ListView() override;

    // Optional arguments below: -1 means "not given".
    BOOL setExtendedStyle(DWORD style);
    bool insertColumn(int index, const std::string& text, int width, int subItem = -1, int format = -1,
                      int image = -1, int order = -1);
    bool addColumn(const std::string& text, int width, int subItem = -1, int format = -1, int image = -1,
                   int order = -1);
    bool deleteColumn(int index);
    // Always false, after the column count is back to 0.
    bool deleteAllColumns();

    // Column 0 (or less) inserts the row, any other column sets the cell.
    bool insertItem(int row, int column, const std::string& text, int state = -1, int image = -1,
                    LPARAM parameter = -1);
    bool addItem(int column, const std::string& text, int state = -1, int image = -1, LPARAM parameter = -1);
    bool setItem(int row, int column, const std::string& text, int state = -1, int image = -1,
                 LPARAM parameter = -1);
    bool sendSetItem(LVITEMA& item);
    bool sendGetItem(LVITEMA& item);
    bool setItemText(int row, int column, const std::string& text);
    bool setItemNumber(int row, int column, int number);
    // Outputs may be null. Texts of any length are read whole.
    bool getItem(int row, int column, std::string* text, UINT* state = nullptr, int* image = nullptr,
                 LPARAM* parameter = nullptr);
    std::string getItemText(int row, int column);
    int getItemNumber(int row, int column);
    // The object's own count, not the control's.
    int getItemCount();
    bool deleteItem(int row);
    bool deleteAllItems();
    int getNextItem(int start, int flags);
    bool setItemState(int row, UINT state, UINT stateMask);

    std::string getClassName() override;
    // Enter on a row opens it as a double click does (notifyDoubleClick).
    int notifyReturn(NMHDR* header) override;
    int notifyOther(NMHDR* header) override;
    // A key pressed in the list (LVN_KEYDOWN), before the list moves its
    // row: Delete, for one, removes the row where a list offers that.
    virtual int notifyListKey(WORD key);
    virtual int notifyColumnClick(NMHDR* header);
    virtual int notifyBeginLabelEdit(NMHDR* header);
    virtual int notifyEndLabelEdit(NMHDR* header);

protected:
    void fillItem(LVITEMA& item, int row, int column, const std::string& text, int state, int image,
                  LPARAM parameter);

    int columnCount;
    int rowCount;
    LabelEditBox labelEdit;
};

}  // namespace orva3::windows
