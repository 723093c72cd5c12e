#pragma once
// How many sessions one client address may end without logging in: a
// bucket of tokens per address, as many as the minute's limit, refilled at
// that rate. A session that ends without a login takes a token; a new
// connection from an address with no token left is refused before any
// record is written. A client that logs in is never held back, however
// many sessions it opens at once; one that only connects, sends its 50
// lines and is cut writes at most about 100 records per token (and no more
// sessions at once than the connection limit), so the log it can push out
// per hour is bounded.
//
// An IPv6 client counts by its /64, which one host or one site holds whole
// (2^64 addresses to rotate through); an IPv4 client by its address.
//
// Threads: the accept thread admits, session threads charge; one lock.
#include <map>
#include <mutex>
#include <string>

class LoginlessLimit {
public:
    // perMinute 0: no limit.
    void setPerMinute(int perMinute);
    // False when the address has no token left.
    bool admit(const std::string& address);
    // A session of the address ended without a login: a token taken.
    void endedWithoutLogin(const std::string& address);

    // The program's one limit.
    static LoginlessLimit& global();
    // The key an address counts under: an IPv4 address itself, an IPv6
    // address's /64 ("2001:db8:1:2::/64").
    static std::string keyOf(const std::string& address);

private:
    struct Bucket {
        double tokens;
        double updated;  // seconds of the monotonic clock
    };
    // <chrono> does not build under the Shift_JIS execution character set.
    static double now();
    void refill(Bucket& bucket, double now) const;
    // The address's bucket, made full when new; caller holds the lock.
    Bucket& bucketOf(const std::string& address, double now);

    std::mutex lock;
    int perMinute = 0;
    std::map<std::string, Bucket> buckets;
};
