/*
 * Chooses dead letters by a filter and queues them again as new deliveries. filterOf turns JSON
 * members into a filter, reading times through msOfIso, and HookReplayFilter::matches then holds
 * each dead letter against it. replayIn works on a state in memory and hands each journal line to
 * a callback, so that a running server and replayKept, which opens the journal itself, share one
 * path. A filter that names nothing is refused by filterOf and takes nothing in matches.
 */
#include "HookReplay.h"

#include <time.h>

#include <cstring>

#include "orva3/session/Event.h"

namespace {

// The names filterOf takes; any other is refused rather than ignored, so that a misspelt bound
// cannot silently widen a replay. A name added here needs a branch of its own there, or it falls
// to the last one and is read as until.
const char* const MEMBERS[] = {"event_id", "hook", "event", "from", "until", "all"};

// Null means strptime did not match at all; a character left over, as the x of "2026-12-17x",
// means it matched only a beginning.
bool parsesWhole(const char* end)
{
    return end != nullptr && *end == '\0';
}

}  // namespace

bool HookReplayFilter::bounded() const
{
    return all || !eventId.empty() || hook != 0 || !kind.empty() || fromMs != 0 || untilMs != 0;
}

// Bounds add up: a delivery has to meet each one that is set. all lifts none of them; it only
// makes a filter without other bounds count as one.
bool HookReplayFilter::matches(const HookDelivery& delivery) const
{
    if (!bounded()) return false;
    if (!eventId.empty() && delivery.event.value("event_id", std::string()) != eventId) return false;
    if (hook != 0 && delivery.hook != hook) return false;
    if (!kind.empty() && delivery.event.value("event", std::string()) != kind) return false;
    // The range is half open, so two replays that meet at one time take no event twice. An event
    // without a readable time counts as 0: a from after 1970 leaves it out, an until alone takes
    // it.
    if (fromMs != 0 || untilMs != 0) {
        const long long at = HookReplay::eventMs(delivery.event);
        if (fromMs != 0 && at < fromMs) return false;
        if (untilMs != 0 && at >= untilMs) return false;
    }
    return true;
}

namespace HookReplay {

// All forms are read as UTC and a bare date as its midnight: "1970-01-02" gives 86400000. ms is
// left as it was when none fits.
bool msOfIso(const std::string& text, long long& ms)
{
    std::tm parts{};
    const char* formats[] = {"%Y-%m-%dT%H:%M:%SZ", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d"};
    for (const char* format : formats) {
        // A format that fails midway may have filled some fields already, so each attempt starts
        // from zeros.
        parts = std::tm{};
        if (!parsesWhole(strptime(text.c_str(), format, &parts))) continue;
        ms = static_cast<long long>(timegm(&parts)) * 1000;
        return true;
    }
    return false;
}

long long eventMs(const nlohmann::json& event)
{
    long long ms = 0;
    const auto time = event.find("time");
    if (time == event.end() || !time->is_string() || !msOfIso(time->get<std::string>(), ms)) return 0;
    return ms;
}

// On a refusal member names the field being read, and filter may already hold the fields read
// before it; use filter only after true.
bool filterOf(const nlohmann::json& members, HookReplayFilter& filter, std::string& why, std::string& member)
{
    if (!members.is_object()) {
        why = "the body is a JSON object of the filter's members";
        return false;
    }
    for (const auto& [name, value] : members.items()) {
        member = name;
        bool known = false;
        for (const char* each : MEMBERS) known = known || name == each;
        if (!known) {
            why = "no replay field " + name;
            return false;
        }
        // {"all": false} is well formed but bounds nothing, so on its own it is refused at the
        // end.
        if (name == "all") {
            if (!value.is_boolean()) {
                why = "all is true or false";
                return false;
            }
            filter.all = value.get<bool>();
            continue;
        }
        if (name == "hook") {
            // A number, or a number's text as the command line gives it.
            long long id = 0;
            // id stays 0 for each form not taken, such as 1.5, "" or "12x", and the one check
            // below refuses it together with 0 and negative numbers.
            char* end = nullptr;
            if (value.is_number_integer()) {
                id = value.get<long long>();
            } else if (value.is_string()) {
                // Read from a string of its own: end points into it.
                const std::string digits = value.get<std::string>();
                id = std::strtoll(digits.c_str(), &end, 10);
                if (digits.empty() || !parsesWhole(end)) id = 0;
            }
            if (id <= 0) {
                why = "hook is a hook's number";
                return false;
            }
            filter.hook = id;
            continue;
        }
        if (!value.is_string() || value.get<std::string>().empty()) {
            why = name + " is a text";
            return false;
        }
        const std::string text = value.get<std::string>();
        if (name == "event_id") {
            filter.eventId = text;
        } else if (name == "event") {
            // Only the name is checked here; the filter keeps the text, since matches compares it
            // with the text in the event's body.
            orva3::session::EventKind kind;
            if (!orva3::session::kindOfName(text, kind)) {
                why = "no event " + text;
                return false;
            }
            filter.kind = text;
        } else if (!msOfIso(text, name == "from" ? filter.fromMs : filter.untilMs)) {
            why = name + " is a time such as 2026-12-17T10:00:00Z, or a date";
            return false;
        }
    }
    // The fields were each fine by now, so a refusal for want of a bound blames none of them.
    member.clear();
    if (!filter.bounded()) {
        why = "name the dead letters to replay: an event's id, a hook, an event, a time range, or all";
        return false;
    }
    return true;
}

std::vector<HookDelivery> replayIn(HookJournalState& state, const HookReplayFilter& filter, long long nowMs,
                                   const std::function<void(const nlohmann::json&)>& write)
{
    // Copied out first: applying the lines below changes state, and state.dead must not be walked
    // while that happens.
    std::vector<HookDelivery> taken;
    for (const HookDelivery& delivery : state.dead)
        if (filter.matches(delivery)) taken.push_back(delivery);
    std::vector<HookDelivery> replayed;
    for (const HookDelivery& dead : taken) {
        HookDelivery again;
        // Read anew each round, so this counts on apply having raised lastSeq: from 40, two
        // letters become 41 and 42.
        again.seq = state.lastSeq + 1;
        again.hook = dead.hook;
        again.lane = dead.lane;
        again.event = dead.event;
        // Starts the retry bound afresh. Without it HookRunner::boundStart would fall back to the
        // event's own time, and an old event would be given up at its first failure.
        again.since = nowMs;
        const nlohmann::json lines[] = {
            {{"replayed", dead.seq}},
            {{"add", again.seq}, {"hook", again.hook}, {"lane", again.lane}, {"event", again.event}, {"since", nowMs}},
        };
        for (const nlohmann::json& line : lines) {
            state.apply(line);
            write(line);
        }
        replayed.push_back(std::move(again));
    }
    return replayed;
}

// Nothing is sent here: the added lines wait in the journal until a runner opens it with keepIn.
// replayed is untouched when the journal does not open.
bool replayKept(const std::string& path, const HookReplayFilter& filter, long long nowMs,
                std::vector<HookDelivery>& replayed, std::string& why)
{
    HookJournal journal;
    HookJournalState state;
    if (!journal.open(path, state, why)) return false;
    replayed = replayIn(state, filter, nowMs, [&](const nlohmann::json& line) { journal.append(line); });
    journal.close();
    return true;
}

}  // namespace HookReplay
