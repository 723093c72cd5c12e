#pragma once
// The Log page's reader: one pass per run. A pass looks at the log file's
// identity and size and, when either has changed, reads what was written
// behind the position the last pass stopped at, cuts the complete lines
// into records and hands them to the user-interface thread. Going by
// position, every record shows exactly once, however many share one
// millisecond. A file is known by its content, not by its name or index: one
// that does not begin with the bytes read from the start before, or is
// shorter than what was read (the logger's new file after a roll-over), is
// read from its start; the same content back under the name after a moment
// away (moved back, or a copy) goes on where the last pass stopped.
//
// Threads: run() is the reader's thread; the page starts a new pass only
// when the previous one has ended, so the reading fields belong to one pass
// at a time. The records waiting for the table are the only shared state:
// under the lock, filled by the pass and taken by deliverRows() and
// clearList() on the user-interface thread, which alone touches the table.
#include <cstdint>
#include <mutex>
#include <atomic>
#include <string>
#include <vector>

#include <win32/user.h>

#include "../records/DataLog.h"
#include "orva3/windows/Thread/Thread.h"

class ListViewLog;

class ThreadLog : public orva3::windows::Thread {
public:
    // Posted to the notify window when records wait for the table.
    static constexpr UINT ROWS_READY = WM_APP + 46;

    ThreadLog();
    ~ThreadLog() override;

    // The table the records go to (user-interface thread).
    void setListView(ListViewLog* table);
    // The window told by ROWS_READY; null: nobody is told.
    void setNotifyWindow(HWND window);
    // The file read; empty: dataConfig's data folder + "\log\OrvaFtpServer.log".
    void setPath(const std::string& path);
    // The log is expected in UTF-8 (log.xml's log-encoding), else in
    // Shift_JIS; a line valid only in the other is read in that. Set on the
    // user-interface thread before a pass: the pass reads no setting (the
    // settings' lock may be held by whoever waits for the pass to end).
    void setUtf8Expected(bool utf8);

    // One pass. Always 0.
    int run() override;

    // User-interface thread: appends the waiting records to the table; the
    // number of rows added.
    int deliverRows();
    // User-interface thread: empties the table; records read but not yet
    // shown go too, so only later lines appear.
    void clearList();

private:
    std::atomic<bool> utf8Expected{false};
    // A waiting row: a record, or a line that continues the last row.
    struct Row {
        DataLog record;
        std::string continuation;
        bool continues = false;
    };

    std::string logPath() const;
    // The complete lines of the open file from the read position on; the
    // position moves past them.
    std::vector<std::string> readNewLines(HANDLE file);
    // The lines as rows: records numbered on from the last one, other lines
    // joined to the record before them.
    std::vector<Row> toRows(const std::vector<std::string>& lines);
    // Whether the open file begins with these bytes.
    static bool beginsWith(HANDLE file, const std::string& bytes);
    // Up to count bytes from the start of the open file.
    static std::string readStart(HANDLE file, std::size_t count);

    std::string path;
    // Reading state, one pass at a time: the file (its index) and its size
    // as the last pass found them, the position of the first byte not yet
    // read, the first bytes read (at most HEAD_SIZE, never past position)
    // and the number of the last record. A missing file changes none of it.
    std::uint64_t lastIndex;
    std::int64_t lastSize;
    std::int64_t position;
    std::string head;
    int lastNumber;

    ListViewLog* table;
    HWND notifyWindow;
    std::mutex lock;
    std::vector<Row> waiting;
};
