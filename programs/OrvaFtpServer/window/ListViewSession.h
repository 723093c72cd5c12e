#pragma once
// The session list of the Sessions page: rows of snapshots, found again
// through the id in the first column; a right click offers the forced
// disconnect while the server runs.
#include "../records/DataSessionList.h"
#include "orva3/windows/ListView/ListView.h"

class ListViewSession : public orva3::windows::ListView {
public:
    ListViewSession();
    ~ListViewSession() override;

    void createColumns();
    // The snapshots rows are looked up in; not owned.
    void setSessionList(DataSessionList* list);
    // One row; the duration is taken now and not updated later.
    void addSession(const DataSession& session);
    void deleteSession(int row);
    DataSession getSession(int row);

    int notifyDoubleClick(NMHDR* header) override;
    int notifyRightClick(NMHDR* header) override;

private:
    DataSessionList* sessionList;
};
