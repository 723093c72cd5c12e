#pragma once
// The one emit of what sessions do (Event.h) and those who take it: the
// process's subscribers (/metrics, the transfer log, the hooks), added by
// the program at its start and replaced at a reload, and its gate (the
// pre-hooks), which may refuse an upload or a login before it happens.
// A session's own subscribers (its records, bounded and masked as the
// session's) come first: see Session::emitEvent.
//
// On a site each server emits only what its own sessions did, and its
// subscribers act on it there: an event is acted on once, by the node where
// it happened (node names it).
//
// Threads: any. The lists are replaced whole under a lock and read as a
// snapshot, so an emit never waits for a subscriber being added; a
// subscriber is called on the emitting thread and must not block it (the
// hooks queue their work).
#include <memory>
#include <string>

#include "orva3/session/Event.h"

namespace orva3::session {

class EventSubscriber {
public:
    virtual ~EventSubscriber() = default;
    virtual void take(const Event& event) = 0;
};

// Asked before an act whose kind it gates; the asking session waits for
// the answer. False refuses, with reason for the records.
class EventGate {
public:
    virtual ~EventGate() = default;
    virtual bool allows(const Event& event, std::string& reason) = 0;
    // Whether it gates acts of the kind at all: a session asks only then,
    // and makes the event's paths only then.
    virtual bool gates(EventKind kind) const = 0;
};

namespace Events {

// How this server names itself in events (a site's node name).
void setNode(const std::string& node);
std::string node();

// A subscriber under a name: one of the same name is replaced (a reload),
// null removes it. Called in the order first added.
void subscribe(const std::string& name, std::shared_ptr<EventSubscriber> subscriber);
void setGate(std::shared_ptr<EventGate> gate);

// Time and node filled in where they are not, then every subscriber.
void emit(Event& event);
// Whether the gate asks about acts of the kind (no gate: no).
bool isGated(EventKind kind);
// The gate's answer (no gate: allowed); time and node filled in.
bool allows(Event& event, std::string& reason);

}  // namespace Events

}  // namespace orva3::session
