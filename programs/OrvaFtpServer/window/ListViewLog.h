#pragma once
// The Log page's table: one row per log record (date-time, level, code,
// message), appended at the end. A double or right click does nothing.
//
// Threads: user-interface thread only; the log reader hands its records to
// that thread (ThreadLog).
#include <string>

#include "../records/DataLog.h"
#include "orva3/windows/ListView/ListView.h"

class ListViewLog : public orva3::windows::ListView {
public:
    ListViewLog();
    ~ListViewLog() override;

    // The four columns, after removing any there are.
    void setupColumns();
    void addLog(const DataLog& record);
    // Adds a line that continues the last row's message (a record whose
    // rest the reader found only in a later pass); nothing without rows.
    void continueLastLog(const std::string& line);
    bool clearLog();

    int notifyDoubleClick(NMHDR* header) override;
    int notifyRightClick(NMHDR* header) override;
};
