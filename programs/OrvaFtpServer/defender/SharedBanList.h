#pragma once
// The ban list of a server whose bans are shared with other servers through
// a store it reaches over the network: the defender reads and changes this
// list in memory at once, and never waits for the network on a session's
// thread. Each change waits in order for a writer (the store's follower),
// which takes them with takeChanges, writes them, and gives back what the
// store did not take (putBack), so that a ban made while the store is away
// is written when it returns. What the store holds comes in through
// takeStoreList, with the changes not yet written laid over it.
//
// Threads: any; one lock guards the list and the changes, and the wake
// callback is called outside it.
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BanStore.h"

class SharedBanList : public BanStore {
public:
    // One change of the list: a ban put in, or the ban of an address taken out.
    struct Change {
        bool removal = false;
        Ban ban;  // a removal names only the address
    };

    // wake: called after each change, to tell the writer.
    explicit SharedBanList(std::function<void()> wake);

    bool load(std::vector<Ban>& bans) override;
    bool save(const std::vector<Ban>& bans) override;
    bool add(const Ban& ban) override;
    bool remove(const std::string& address) override;
    std::vector<Ban> list() override;

    // The changes not yet written, oldest first; the list of them is empty
    // afterwards.
    std::deque<Change> takeChanges();
    // How many changes wait to be written.
    std::size_t waitingCount();
    // Changes the store did not take go back before any made since.
    void putBack(std::deque<Change> changes);
    // The store's list, with the changes still waiting laid over it;
    // claimed: the addresses whose bans the store gave this server to tell
    // (in place of those given before).
    void takeStoreList(const std::vector<Ban>& bans, const std::vector<std::string>& claimed = {});
    bool claim(const std::string& address) override;

private:
    std::mutex lock;
    std::vector<Ban> bans;
    std::deque<Change> waiting;
    std::set<std::string> claimed;
    const std::function<void()> wake;

    static void apply(std::vector<Ban>& bans, const Change& change);
};
