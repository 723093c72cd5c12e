/*
 * Publishes the process's session list through an atomic pointer and ties the list's lock to the
 * lifetime of a View.
 */
#include "LiveSessions.h"

#include <atomic>

namespace {

std::atomic<LiveSessions*> current{nullptr};

}  // namespace

LiveSessions::View::View(LiveSessions* owner) : owner(owner)
{
    if (owner == nullptr) return;
    owner->lockList();
    sessions = owner->listLocked();
}

LiveSessions::View::View(View&& other) noexcept : owner(other.owner), sessions(std::move(other.sessions))
{
    // The moved-from view must not unlock as well.
    other.owner = nullptr;
}

LiveSessions::View::~View()
{
    if (owner != nullptr) owner->unlockList();
}

LiveSessions::~LiveSessions()
{
    LiveSessions* self = this;
    // Clears the pointer only while it still names this list, so a successor already set stays.
    current.compare_exchange_strong(self, nullptr);
}

LiveSessions* LiveSessions::running()
{
    return current.load();
}

void LiveSessions::setRunning(LiveSessions* sessions)
{
    current.store(sessions);
}
