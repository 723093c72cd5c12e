/*
 * Appends log records as rows and extends the last row when more of its message arrives later. The
 * column numbers follow the order in which setupColumns adds the columns, so the two must change
 * together.
 */
#include "ListViewLog.h"

#include "../records/AccessLog.h"

namespace {
enum Column { DATE_TIME, LEVEL, CODE, MESSAGE };
}

ListViewLog::ListViewLog() {}

ListViewLog::~ListViewLog() {}

void ListViewLog::setupColumns()
{
    deleteAllColumns();
    // Wide enough for the whole time, milliseconds included.
    addColumn("日時", 180);
    addColumn("ログレベル", 60);
    addColumn("コード", 75);
    addColumn("メッセージ", 1000);
}

void ListViewLog::addLog(const DataLog& record)
{
    // Taken before the insert: with 5 rows present the new one gets index 5, which the remaining
    // cells are written to.
    const int row = getItemCount();
    // The date-time's own text form: "%04d/%02d/%02d %02d:%02d:%02d.%03d".
    if (!addItem(DATE_TIME, record.getDateTime().toString("", "", "", ""))) return;
    setItemText(row, LEVEL, record.getLoging());
    setItemText(row, CODE, record.getCode());
    setItemText(row, MESSAGE, record.getMessage());
}

void ListViewLog::continueLastLog(const std::string& line)
{
    const int row = getItemCount() - 1;
    if (row < 0) return;
    // The cell's whole text is read back and written again with the addition, since a cell cannot
    // be appended to in place.
    setItemText(row, MESSAGE, getItemText(row, MESSAGE) + AccessLog::CONTINUATION_MARK + line);
}

bool ListViewLog::clearLog()
{
    return deleteAllItems();
}

int ListViewLog::notifyDoubleClick(NMHDR*)
{
    return 1;
}

int ListViewLog::notifyRightClick(NMHDR*)
{
    return 1;
}
