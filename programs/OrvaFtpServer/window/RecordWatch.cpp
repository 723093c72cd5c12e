/*
 * Detects changes by comparing each kind's count with the one last seen.
 */
#include "RecordWatch.h"

#include "../records/CommandId.h"

RecordWatch::RecordWatch(std::initializer_list<RecordChanges::Kind> watched) : kinds(watched), seen(watched.size(), 0)
{
}

void RecordWatch::start(HWND page)
{
    // Called only to store the counts; a change after this shows at a later tick.
    changed();
    SetTimer(page, CommandId::ID_RECORDS_TIMER, PERIOD, nullptr);
}

bool RecordWatch::isTimer(WPARAM timerId) const
{
    return timerId == static_cast<WPARAM>(CommandId::ID_RECORDS_TIMER);
}

bool RecordWatch::changed()
{
    bool moved = false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const unsigned long long now = RecordChanges::count(kinds[i]);
        moved = moved || now != seen[i];
        // Stored for every kind, even once moved is true, so one change isn't reported twice.
        seen[i] = now;
    }
    return moved;
}
