#pragma once
// The rule list of the Failure-rules page: one row per rule in the order
// the server tries them, each found again through the id in its first
// column. While editing is allowed (server stopped, the page's switch on) a
// double click (or Enter) asks the page to change the selected rule, Delete
// to delete it and a right click opens the page's commands; the enable
// column is blue or red.
#include "../records/DataFailureList.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/ListView/ListView.h"

class ListViewFailure : public orva3::windows::ListView {
public:
    ListViewFailure();
    ~ListViewFailure() override;

    void createColumns();
    // Not owned; bound by the page before any row exists.
    void setFailureList(DataFailureList* list);
    void setEnableCheckBox(orva3::windows::CheckBox* box);
    void addFailure(const DataFailure& rule);
    void updateFailure(int row, const DataFailure& rule);
    void deleteFailure(int row);
    DataFailure getFailure(int row);

    int notifyDoubleClick(NMHDR* header) override;
    // Delete asks the page to delete the selected row (its question first).
    int notifyListKey(WORD key) override;
    int notifyRightClick(NMHDR* header) override;
    int notifyCustomDraw(NMHDR* header) override;

    // The labels of requestType and responseType; a value without one
    // shows as its number.
    static std::string requestTypeText(int requestType);
    static std::string responseTypeText(int responseType);

private:
    bool isEditingAllowed();
    void writeCells(int row, const DataFailure& rule);

    DataFailureList* failureList;
    orva3::windows::CheckBox* enableCheck;
};
