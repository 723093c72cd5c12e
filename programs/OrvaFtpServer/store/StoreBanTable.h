#pragma once
// The defender's ban list in the store's table ban, shared by every server
// of a site: a ban any of them puts there is notified on the store's
// channel (the table's trigger), and each server's follower takes the list
// again. Times are kept as timestamps, the causes in the column reason, and
// the server that made the ban in node; claimed names the server that
// told the ban's event (its maker, or the first to claim a ban the command
// line put in).
//
// Each operation is one statement, or one transaction for a whole list, on
// the connection it is given (which the caller's thread owns). A failure
// answers false and keeps the store's reason for lastError(); bans whose
// memory has passed are dropped at each write, as from the data folder's
// file.
#include <string>
#include <vector>

#include "../defender/BanStore.h"
#include "StoreConnection.h"

class StoreBanTable : public BanStore {
public:
    // node: what the ban's row names as its maker ("" for the admin command).
    StoreBanTable(StoreConnection& connection, std::string node, long long memorySeconds);

    bool load(std::vector<Ban>& bans) override;
    bool save(const std::vector<Ban>& bans) override;
    bool add(const Ban& ban) override;
    bool remove(const std::string& address) override;
    std::vector<Ban> list() override;

    // Claims for this server the bans no server has told yet (those the
    // command line put in): their addresses, each claimed by exactly one
    // server of the site. Nothing for the command line itself.
    bool claim(std::vector<std::string>& addresses);

    // Why the last operation failed.
    const std::string& lastError() const { return error; }

private:
    StoreConnection& connection;
    const std::string node;
    const long long memorySeconds;
    std::string error;

    // Throw StoreError.
    void put(const Ban& ban);
    void dropForgotten();
    template <typename Action>
    bool attempt(Action action);
};
