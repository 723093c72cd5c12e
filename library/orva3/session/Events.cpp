/*
 * Passes events to the process-wide subscribers and lets one gate answer before an act. The state
 * sits behind one mutex: a change to the subscribers builds a new list and swaps it in, and
 * readers copy a shared pointer under the lock, then make their calls after releasing it. A
 * subscriber or gate may therefore call back into these functions without deadlock, and may still
 * be called shortly after it was replaced.
 */
#include "orva3/session/Events.h"

#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace orva3::session {

namespace {

using Named = std::pair<std::string, std::shared_ptr<EventSubscriber>>;
using List = std::vector<Named>;

struct State {
    std::mutex lock;
    std::shared_ptr<const List> subscribers = std::make_shared<const List>();
    std::shared_ptr<EventGate> gate;
    std::string node;
};

State& state()
{
    static State* const held = new State;  // kept past static destruction: sessions may end late
    return *held;
}

// Fills only what is unset, so a second pass over the same event changes nothing. The callers hold
// the lock, as node refers to the shared state.
void complete(Event& event, const std::string& node)
{
    if (event.time == 0) event.time = std::time(nullptr);
    if (event.node.empty()) event.node = node;
}

}  // namespace

void Events::setNode(const std::string& node)
{
    std::lock_guard<std::mutex> guard(state().lock);
    state().node = node;
}

std::string Events::node()
{
    std::lock_guard<std::mutex> guard(state().lock);
    return state().node;
}

void Events::subscribe(const std::string& name, std::shared_ptr<EventSubscriber> subscriber)
{
    std::lock_guard<std::mutex> guard(state().lock);
    // Changes go to a copy because an emit may be walking the current list, which lives until its
    // last reader lets go of it.
    auto list = std::make_shared<List>(*state().subscribers);
    bool found = false;
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->first != name) continue;
        found = true;
        if (subscriber != nullptr) {
            // Replaced in its old position, so a reload keeps the order in which subscribers are
            // called.
            it->second = std::move(subscriber);
        } else {
            list->erase(it);
        }
        break;
    }
    if (!found && subscriber != nullptr) list->emplace_back(name, std::move(subscriber));
    state().subscribers = std::move(list);
}

void Events::setGate(std::shared_ptr<EventGate> gate)
{
    std::lock_guard<std::mutex> guard(state().lock);
    state().gate = std::move(gate);
}

void Events::emit(Event& event)
{
    std::shared_ptr<const List> subscribers;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        subscribers = state().subscribers;
        complete(event, state().node);
    }
    // The local pointer keeps the list and its subscribers alive through the loop, even if
    // subscribe swaps the list meanwhile.
    for (const Named& each : *subscribers) each.second->take(event);
}

bool Events::isGated(EventKind kind)
{
    std::shared_ptr<EventGate> gate;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        gate = state().gate;
    }
    return gate != nullptr && gate->gates(kind);
}

bool Events::allows(Event& event, std::string& reason)
{
    std::shared_ptr<EventGate> gate;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        gate = state().gate;
        complete(event, state().node);
    }
    return gate == nullptr || gate->allows(event, reason);
}

}  // namespace orva3::session
