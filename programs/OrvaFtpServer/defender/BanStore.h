#pragma once
// Where the ban list lives between starts: behind this small interface, so
// that another store (one shared by several servers) can stand in for the
// data folder's file (BanFile). Every operation is whole: it sees and leaves
// one state of the list, whoever else uses the store at the same time.
//
// A ban stays in the list after its end for as long as it counts as a
// repeat (the defender's memory): its repeat number gives the next ban of
// the address its time.
#include <memory>
#include <string>
#include <vector>

struct Ban {
    std::string address;  // a key of the defender's ("192.0.2.5", "2001:db8:1:2::/64") or a prefix
    long long since = 0;  // seconds since the epoch
    long long until = 0;
    int repeat = 1;       // the first ban of the address, the second...
    int score = 0;        // the points that banned it (0: the administrator's)
    std::string causes;   // what the points were for, as the records show it (Shift_JIS)
    // Moved on by every ban of the address (nextVersion()); 0: a ban an
    // older program wrote, or one written by hand.
    long long version = 0;

    bool isActive(long long now) const { return until > now; }
    bool operator==(const Ban& other) const = default;

    // A version for a ban made now: the microsecond of its making, above
    // every version this program gave before. A ban is made and lifted
    // whole, never edited, so a ban lifted and made again must not carry
    // the version of the one before (an administrator's lift of the old one
    // would take the new); a time needs no counter shared by the servers of
    // a site or kept across starts.
    static long long nextVersion();
};

class BanStore {
public:
    virtual ~BanStore() = default;

    // The whole list; false when it cannot be read (bans is then left as
    // it was).
    virtual bool load(std::vector<Ban>& bans) = 0;
    // Replaces the whole list.
    virtual bool save(const std::vector<Ban>& bans) = 0;
    // Puts a ban in, in place of the one of the same address.
    virtual bool add(const Ban& ban) = 0;
    // Takes the ban of the address out; false when there was none or the
    // store could not be changed.
    virtual bool remove(const std::string& address) = 0;
    // The list as it stands (empty when it cannot be read).
    virtual std::vector<Ban> list() = 0;

    // Whether this server tells the beginning of the address's ban, which
    // it took from the store, as its event: a store that other servers
    // share answers true to one of them only. Asked once per ban.
    virtual bool claim(const std::string& address) { return !address.empty(); }

    // What keeps the store from others while held, taken before any lock of
    // the defender's (its read and its change in memory then go with a
    // write of the store as one step). Null: the store needs no more than
    // each operation's own.
    struct Hold {
        virtual ~Hold() = default;
    };
    virtual std::unique_ptr<Hold> hold() { return nullptr; }
};
