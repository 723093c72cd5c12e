/*
 * Keeps the console's sessions in a map keyed by the random cookie token. begin() adds one, and
 * find() renews it and hands out a copy; later changes go back through the token (holdKey(),
 * endOthers()), since a change to the copy does not reach the map. Idle sessions are dropped on
 * the way through begin() and find(), without a timer. Second-factor steps go to a store of their
 * own through reused().
 */
#include "ConsoleLogins.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <iterator>

#include <win32/time.h>

namespace {

// Gives 32 random bytes as 64 hex digits, high half first: 0xA7 becomes "a7". Empty when the
// generator fails, which callers must check.
std::string randomToken()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char* const DIGITS = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token += DIGITS[byte >> 4];
        token += DIGITS[byte & 15];
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return token;
}

unsigned long long tickClock()
{
    return GetTickCount64();
}

}  // namespace

ConsoleLogins::ConsoleLogins(Clock clock) : clock(clock != nullptr ? clock : tickClock) {}

ConsoleLogins::Session ConsoleLogins::begin(const std::string& name, const std::string& stamp, std::string& token,
                                            const SignedOn* signedOn)
{
    Session session {name, randomToken(), 0, stamp, {}, false, {}, {}};
    if (signedOn != nullptr) {
        session.signedOn = true;
        session.role = signedOn->role;
        session.permissions = signedOn->permissions;
    }
    token = randomToken();
    // Without both tokens nothing is stored, and the empty token is how the caller learns it.
    if (token.empty() || session.csrf.empty()) {
        token.clear();
        return session;
    }
    std::lock_guard<std::mutex> guard(lock);
    // The time is read under the lock, so that uses are stamped in the
    // order they were made.
    const auto now = clock();
    session.used = now;
    dropIdle(now);
    // A full table loses its least recently used session, never refuses
    // a login: an attacker who fills it cannot lock the administrators out.
    if (sessions.size() >= MOST_SESSIONS) {
        // At 256 sessions one goes, leaving 255 before the new one is added. dropIdle() ran first,
        // so a live session is given up only when idle ones made no room.
        auto oldest = sessions.begin();
        for (auto each = sessions.begin(); each != sessions.end(); ++each)
            if (each->second.used < oldest->second.used) oldest = each;
        sessions.erase(oldest);
    }
    sessions[token] = session;
    return session;
}

bool ConsoleLogins::find(const std::string& token, Session& session)
{
    if (token.empty()) return false;
    std::lock_guard<std::mutex> guard(lock);
    const auto now = clock();
    dropIdle(now);
    const auto found = sessions.find(token);
    if (found == sessions.end()) return false;
    found->second.used = now;
    session = found->second;
    return true;
}

void ConsoleLogins::end(const std::string& token)
{
    std::lock_guard<std::mutex> guard(lock);
    sessions.erase(token);
}

void ConsoleLogins::holdKey(const std::string& token, const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = sessions.find(token);
    if (found != sessions.end()) found->second.pendingKey = key;
}

void ConsoleLogins::endOthers(const std::string& name, const std::string& kept, const std::string& stamp)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto each = sessions.begin(); each != sessions.end();) {
        if (each->second.name != name) {
            ++each;
        } else if (each->first == kept) {
            each->second.stamp = stamp;
            // The enrolment ends with the change: a key left here could be confirmed a second
            // time.
            each->second.pendingKey.clear();
            ++each;
        } else {
            each = sessions.erase(each);
        }
    }
}

void ConsoleLogins::keepStepsIn(const std::string& dataDir)
{
    std::lock_guard<std::mutex> guard(lock);
    stepsFolder = dataDir;
}

bool ConsoleLogins::reused(const std::string& name, long long step, long long currentStep)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(lock);
        folder = stepsFolder;
    }
    // take() runs outside the lock, on a copy of the folder, so the sessions do not wait for it.
    return !steps.take(folder, name, step, currentStep);
}

bool ConsoleLogins::sameToken(const std::string& presented, const std::string& expected)
{
    // CRYPTO_memcmp needs equal lengths, so the sizes are compared first. An empty expected token
    // matches nothing, not even an empty one presented.
    return !expected.empty() && presented.size() == expected.size() &&
           CRYPTO_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

// Callers hold the lock. The bound is strict: a session last used at 1,000,000 ms is kept at
// 2,800,000 and dropped at 2,800,001.
void ConsoleLogins::dropIdle(unsigned long long now)
{
    for (auto each = sessions.begin(); each != sessions.end();)
        // A use stamped later than now is fresh: subtracting it from now
        // would wrap round and end a session in use.
        each = now > each->second.used + IDLE_SECONDS * 1000ULL ? sessions.erase(each) : std::next(each);
}
