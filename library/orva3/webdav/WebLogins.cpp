/*
 * Keeps the web client's logins in one table, keyed by the cookie's value. A login enters through
 * add and is renewed by each find; it ends by logout, by idling, by making room when the table is
 * full, or by a credential change on another login of its user. The methods that callers use on
 * the table hold lock_ throughout, while dropIdle and endOthers count on it being held already:
 * taking it again would deadlock.
 */
#include "orva3/webdav/WebLogins.h"

#include <openssl/rand.h>

#include <win32/time.h>

#include <vector>

namespace orva3::webdav {

WebLogins& WebLogins::global()
{
    static WebLogins logins;
    return logins;
}

// Each byte gives two digits, the high half first: 0xA7 becomes "a7", so 32 bytes make 64 digits.
std::string WebLogins::randomText(std::size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return std::string();
    static const char* const DIGITS = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : random) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

std::string WebLogins::add(const std::string& user, const std::string& password, bool factorProven, bool signedOn)
{
    const std::string cookie = randomText(32);
    Login login{user, password, randomText(32), 0, factorProven, std::string(), signedOn};
    // Without random text nothing is stored, or logins would share the empty cookie or lack a
    // token.
    if (cookie.empty() || login.token.empty()) return std::string();
    std::lock_guard<std::mutex> held(lock_);
    // The time is read under the lock, so that uses are stamped in the
    // order they were made: a page's requests at once each renew the login.
    login.lastUsed = GetTickCount64();
    dropIdle(login.lastUsed);
    // Idle logins went first, so a live one is pushed out only when the table is still full.
    if (logins_.size() >= MOST) {
        auto oldest = logins_.begin();
        for (auto at = logins_.begin(); at != logins_.end(); ++at)
            if (at->second.lastUsed < oldest->second.lastUsed) oldest = at;
        logins_.erase(oldest);
    }
    logins_[cookie] = std::move(login);
    return cookie;
}

bool WebLogins::find(const std::string& cookie, Login& login)
{
    std::lock_guard<std::mutex> held(lock_);
    const std::uint64_t now = GetTickCount64();
    auto found = logins_.find(cookie);
    if (found == logins_.end()) return false;
    // Asked here too, since dropIdle runs only when a login is added.
    if (idle(found->second, now)) {
        logins_.erase(found);
        return false;
    }
    found->second.lastUsed = now;
    // A copy, so the caller can use it after the lock is released, whatever becomes of the entry.
    login = found->second;
    return true;
}

void WebLogins::remove(const std::string& cookie)
{
    std::lock_guard<std::mutex> held(lock_);
    logins_.erase(cookie);
}

void WebLogins::dropIdle(std::uint64_t now)
{
    for (auto at = logins_.begin(); at != logins_.end();) {
        if (idle(at->second, now)) at = logins_.erase(at);
        else ++at;
    }
}

void WebLogins::passwordChanged(const std::string& cookie, const std::string& password)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto kept = logins_.find(cookie);
    // The login may have ended meanwhile; then the user's other logins stay as they are.
    if (kept == logins_.end()) return;
    kept->second.password = password;
    endOthers(cookie);
}

bool WebLogins::setEnrolling(const std::string& cookie, const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto kept = logins_.find(cookie);
    if (kept == logins_.end()) return false;
    kept->second.enrolling = key;
    return true;
}

void WebLogins::secondFactorChanged(const std::string& cookie, bool proven)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto kept = logins_.find(cookie);
    if (kept == logins_.end()) return;
    kept->second.factorProven = proven;
    kept->second.enrolling.clear();
    endOthers(cookie);
}

void WebLogins::endOthers(const std::string& cookie)
{
    // at() throws for an unknown cookie, so callers look it up first, under the same lock.
    const std::string user = logins_.at(cookie).user;
    std::erase_if(logins_, [&](const auto& login) { return login.second.user == user && login.first != cookie; });
}

}  // namespace orva3::webdav
