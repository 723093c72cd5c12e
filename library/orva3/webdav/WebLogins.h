#pragma once
// The web client's logins: a browser that logged in with a password holds
// a cookie naming one of them, and every connection it opens afterwards
// logs its session in as that login (the same login, defender and fences
// as a password's, since each connection is a session of its own). A
// state-changing request must also carry the login's token in a header:
// a page of another site can make the browser send the cookie (SameSite
// aside), never read the token.
//
// The password stays here, in memory only, so that a later connection's
// login is the account's own login again (a password changed meanwhile
// ends the cookie's use); it is dropped at the logout or after the idle
// time.
//
// Threads: any session's; the table is locked.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace orva3::webdav {

class WebLogins {
public:
    struct Login {
        std::string user;      // UTF-8, as the client named it
        std::string password;  // UTF-8
        std::string token;     // the header a changing request carries
        std::uint64_t lastUsed = 0;
        // The login proved the account's second factor (its code was taken
        // at the login, or the account enrolled one on it): the password
        // here is the password alone, and the cookie's later connections
        // are not asked a code again (each code is taken once).
        bool factorProven = false;
        // A second factor's key the account is enrolling on this login, not
        // yet confirmed by a code of it: kept here only, gone with the login.
        std::string enrolling;
        // Made by single sign-on: the provider proved who it is, the login
        // holds no password, and each later connection logs in as the
        // sign-on did (every step of a login but the password's proof).
        bool signedOn = false;
    };

    // A cookie unused this long is forgotten.
    static constexpr std::uint64_t IDLE_MILLISECONDS = 30ULL * 60 * 1000;
    // At most this many at once: the oldest goes first.
    static constexpr std::size_t MOST = 10000;

    static WebLogins& global();

    // A new login; its cookie's value (64 hexadecimal digits from
    // RAND_bytes), "" when no random bytes could be had.
    std::string add(const std::string& user, const std::string& password, bool factorProven = false,
                    bool signedOn = false);
    // The login a cookie names, its use noted; false for none (or one idle
    // too long).
    bool find(const std::string& cookie, Login& login);
    void remove(const std::string& cookie);
    // The account changed its password on the login of a cookie: that
    // login holds the new one, and every other login of the user ends.
    void passwordChanged(const std::string& cookie, const std::string& password);
    // The key an enrolment on the cookie's login showed ("" forgets it);
    // false when the cookie is no login.
    bool setEnrolling(const std::string& cookie, const std::string& key);
    // The account enrolled (proven) or removed its second factor on the
    // login of a cookie: that login goes on, its enrolment done, and every
    // other login of the user ends.
    void secondFactorChanged(const std::string& cookie, bool proven);

    // Random hexadecimal text of the bytes' count; "" on failure.
    static std::string randomText(std::size_t bytes);

private:
    // Idle past its time at now; a use stamped later than now is fresh,
    // never a difference that wraps round.
    static bool idle(const Login& login, std::uint64_t now) { return now > login.lastUsed + IDLE_MILLISECONDS; }
    void dropIdle(std::uint64_t now);
    // Every login of the cookie's user but the cookie's own ends (locked).
    void endOthers(const std::string& cookie);

    std::mutex lock_;
    std::map<std::string, Login> logins_;
};

}  // namespace orva3::webdav
