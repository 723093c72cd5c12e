// The shared ban list between the defender and the store's writer: the
// defender's changes at once in memory, written in order, what the store
// refused kept before what came since, and the store's list with the
// changes not yet written laid over it.
#include <gtest/gtest.h>

#include "../SharedBanList.h"

namespace {

Ban ban(const std::string& address, long long until)
{
    Ban made;
    made.address = address;
    made.since = 100;
    made.until = until;
    return made;
}

std::vector<std::string> addresses(const std::vector<Ban>& bans)
{
    std::vector<std::string> list;
    for (const Ban& each : bans) list.push_back(each.address + (each.until == 0 ? "" : ":" + std::to_string(each.until)));
    return list;
}

std::vector<std::string> described(const std::deque<SharedBanList::Change>& changes)
{
    std::vector<std::string> list;
    for (const SharedBanList::Change& change : changes)
        list.push_back((change.removal ? "-" : "+") + change.ban.address);
    return list;
}

TEST(SharedBanList, ChangesHoldAtOnceAndWaitInOrderForTheWriter)
{
    int woken = 0;
    SharedBanList list([&woken] { ++woken; });
    EXPECT_TRUE(list.add(ban("192.0.2.1", 900)));
    EXPECT_TRUE(list.add(ban("192.0.2.2", 900)));
    EXPECT_TRUE(list.remove("192.0.2.1"));
    EXPECT_FALSE(list.remove("192.0.2.9"));
    EXPECT_EQ(4, woken);
    EXPECT_EQ((std::vector<std::string>{"192.0.2.2:900"}), addresses(list.list()));

    std::deque<SharedBanList::Change> taken = list.takeChanges();
    EXPECT_EQ((std::vector<std::string>{"+192.0.2.1", "+192.0.2.2", "-192.0.2.1", "-192.0.2.9"}), described(taken));
    EXPECT_TRUE(list.takeChanges().empty());

    // The store refused them; a ban made meanwhile goes after them.
    list.add(ban("198.51.100.1", 900));
    taken.pop_front();
    list.putBack(taken);
    EXPECT_EQ((std::vector<std::string>{"+192.0.2.2", "-192.0.2.1", "-192.0.2.9", "+198.51.100.1"}),
              described(list.takeChanges()));
}

TEST(SharedBanList, TheStoresListTakesThePlaceOfTheListWithWhatIsNotWrittenYetOverIt)
{
    SharedBanList list(nullptr);
    list.add(ban("192.0.2.1", 900));
    list.takeChanges();
    // Not written yet: a longer ban of one address, the lift of another.
    list.add(ban("192.0.2.5", 2000));
    list.remove("192.0.2.7");
    list.takeStoreList({ban("192.0.2.5", 500), ban("192.0.2.6", 500), ban("192.0.2.7", 500)});
    EXPECT_EQ((std::vector<std::string>{"192.0.2.5:2000", "192.0.2.6:500"}), addresses(list.list()));
    std::vector<Ban> loaded;
    EXPECT_TRUE(list.load(loaded));
    EXPECT_EQ(addresses(list.list()), addresses(loaded));

    // A whole new list: every ban out, then the new ones in.
    list.takeChanges();
    EXPECT_TRUE(list.save({ban("203.0.113.1", 900)}));
    EXPECT_EQ((std::vector<std::string>{"-192.0.2.5", "-192.0.2.6", "+203.0.113.1"}), described(list.takeChanges()));
    EXPECT_EQ((std::vector<std::string>{"203.0.113.1:900"}), addresses(list.list()));
}

}  // namespace
