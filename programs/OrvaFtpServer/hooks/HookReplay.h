#pragma once
// Dead letters (deliveries given up: HookJournal.h, HookSiteQueue.h) sent
// again: one by its event's id, those a filter takes (a hook, an event
// kind, the event's time within a range) or all. A replayed delivery is
// the same event, its event_id and body as they were, queued again at the
// end of its lane with no tries counted and its time bound (the hook's
// retryFor) counted from the replay, so that a receiver that had it before
// knows it by its id.
//
// In a journal the dead letter's line is marked
//   {"replayed":SEQ}
// and the delivery added again under a new seq with "since" (the replay's
// time, ms); the hook's count of failed deliveries loses it.
//
// orva-ftpd-admin hooks replay and POST /hooks/replay of the admin API
// take the filter in the same words (filterOf); the running server replays
// its journal's and the site's (HookRunner::replay); with no server
// running the command replays them itself (replayKept,
// HookSiteQueue::replay).
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HookJournal.h"

struct HookReplayFilter {
    std::string eventId;  // one event's dead letters ("" any)
    long long hook = 0;   // one hook's (0 any)
    std::string kind;     // of one kind of event ("" any)
    long long fromMs = 0;   // the event happened at or after (0: no bound)
    long long untilMs = 0;  // the event happened before (0: no bound)
    bool all = false;       // said so: with no other bound, every dead letter

    // Whether it names anything: a bound, or all.
    bool bounded() const;
    bool matches(const HookDelivery& delivery) const;
};

namespace HookReplay {

// The filter from the API's members ("event_id", "hook", "event", "from",
// "until": an ISO time such as 2026-12-17T10:00:00Z, or a date; "all":
// true); false with why (and the member) for one it does not take, or
// for none that bounds it. The command line sends its words as these
// members, and reads them so itself when no server runs.
bool filterOf(const nlohmann::json& members, HookReplayFilter& filter, std::string& why, std::string& member);

// A time's milliseconds since the epoch; false for no ISO time or date.
bool msOfIso(const std::string& text, long long& ms);
// The event's time (its body's "time"), 0 when it has none.
long long eventMs(const nlohmann::json& event);

// Replays the dead letters of state the filter takes: each line is
// applied to state and handed to write (the journal's append); nextSeq
// gives the new deliveries' numbers. The replayed deliveries, as queued
// again, are returned.
std::vector<HookDelivery> replayIn(HookJournalState& state, const HookReplayFilter& filter, long long nowMs,
                                   const std::function<void(const nlohmann::json&)>& write);

// The same on the journal at path, as a stopped server left it (the caller
// holds the data folder's lock); false (why) when it cannot be written.
bool replayKept(const std::string& path, const HookReplayFilter& filter, long long nowMs,
                std::vector<HookDelivery>& replayed, std::string& why);

}  // namespace HookReplay
