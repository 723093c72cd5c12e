#pragma once
// How a page of the settings window learns that the records it shows
// changed under it (an edit of the admin API, the web console or
// orva-ftpd-admin, a store's follower, a reload): a timer of the page's
// own window (ID_RECORDS_TIMER) on which the page reads the records'
// change counts (RecordChanges.h). Nothing is sent to the window from the
// thread that changed them.
//
// Threads: user-interface thread only.
#include <initializer_list>
#include <vector>

#include <win32/user.h>

#include "../services/RecordChanges.h"

class RecordWatch {
public:
    explicit RecordWatch(std::initializer_list<RecordChanges::Kind> kinds);

    // The page's timer, the counts as they stand taken as seen: the page
    // reads the records after this.
    void start(HWND page);
    bool isTimer(WPARAM timerId) const;
    // True when a count moved since it was seen last; the counts are then
    // seen, and the page reads the records after this.
    bool changed();

    // How often the page looks.
    static constexpr UINT PERIOD = 250;

private:
    std::vector<RecordChanges::Kind> kinds;
    std::vector<unsigned long long> seen;
};
