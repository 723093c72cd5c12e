/*
 * Keeps a ban list in memory beside a queue of the changes a writer has still to carry to the
 * store. add, remove and save alter both under one lock and then call wake. takeStoreList replaces
 * the list and replays the queue over it, so refused changes must be back through putBack before
 * it runs, or they are missing from the new list.
 */
#include "SharedBanList.h"

#include <algorithm>

SharedBanList::SharedBanList(std::function<void()> wake) : wake(std::move(wake)) {}

void SharedBanList::apply(std::vector<Ban>& list, const Change& change)
{
    const auto same = [&](const Ban& each) { return each.address == change.ban.address; };
    if (change.removal) {
        std::erase_if(list, same);
        return;
    }
    auto found = std::find_if(list.begin(), list.end(), same);
    if (found != list.end())
        *found = change.ban;
    else
        list.push_back(change.ban);
}

bool SharedBanList::load(std::vector<Ban>& out)
{
    std::lock_guard<std::mutex> guard(lock);
    out = bans;
    return true;
}

std::vector<Ban> SharedBanList::list()
{
    std::lock_guard<std::mutex> guard(lock);
    return bans;
}

bool SharedBanList::add(const Ban& ban)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        const Change change{false, ban};
        apply(bans, change);
        waiting.push_back(change);
    }
    // Called after the lock is released, so a callback that calls takeChanges itself does not
    // block on the mutex.
    if (wake) wake();
    return true;
}

bool SharedBanList::remove(const std::string& address)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        Change change{true, {}};
        change.ban.address = address;
        found = std::any_of(bans.begin(), bans.end(), [&](const Ban& each) { return each.address == address; });
        apply(bans, change);
        // Queued even when no such ban was found here, since the store may hold one this list has
        // not taken in yet.
        waiting.push_back(change);
    }
    if (wake) wake();
    return found;
}

bool SharedBanList::save(const std::vector<Ban>& next)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // The queue has no change that clears the store, so each address held so far gets a
        // removal of its own.
        for (const Ban& ban : bans) {
            Change change{true, {}};
            change.ban.address = ban.address;
            waiting.push_back(change);
        }
        for (const Ban& ban : next) waiting.push_back({false, ban});
        bans = next;
    }
    if (wake) wake();
    return true;
}

std::deque<SharedBanList::Change> SharedBanList::takeChanges()
{
    std::lock_guard<std::mutex> guard(lock);
    std::deque<Change> taken;
    taken.swap(waiting);
    return taken;
}

std::size_t SharedBanList::waitingCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return waiting.size();
}

void SharedBanList::putBack(std::deque<Change> changes)
{
    std::lock_guard<std::mutex> guard(lock);
    // With 1 and 2 put back and 3 queued since, the queue becomes 1, 2, 3.
    changes.insert(changes.end(), waiting.begin(), waiting.end());
    waiting = std::move(changes);
}

void SharedBanList::takeStoreList(const std::vector<Ban>& stored, const std::vector<std::string>& claims)
{
    std::lock_guard<std::mutex> guard(lock);
    // A claim the defender did not ask for (it knew the ban already) is
    // not kept for a later ban of the same address.
    claimed = std::set<std::string>(claims.begin(), claims.end());
    bans = stored;
    for (const Change& change : waiting) apply(bans, change);
}

bool SharedBanList::claim(const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock);
    // Erasing uses the claim up: a second call for the same address returns false.
    return claimed.erase(address) > 0;
}
