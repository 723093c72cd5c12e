/*
 * Remembers for a while which passwords passed the slow check, so that a repeated login can skip
 * it. An entry holds no password but a keyed digest over name, stored hash and password, under a
 * secret drawn when the cache is made. A Login asks the cache first; if it is neither verified nor
 * turned away, it holds the check for its digest, and its caller reports the result through
 * checked(). The entries, the digests under check and the limits are shared under lock_, while
 * digests are computed outside it.
 */
#include "VerifiedPasswords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <win32/time.h>

#include <algorithm>
#include <cstdint>
#include <utility>

VerifiedPasswords& VerifiedPasswords::global()
{
    static VerifiedPasswords cache;
    return cache;
}

// The clock counts milliseconds since the system started, so setting the wall clock does not age
// an entry; age_ is in milliseconds for the same reason.
VerifiedPasswords::VerifiedPasswords() : clock_([] { return GetTickCount64(); })
{
    // Without random bytes there is no secret, and nothing is ever kept.
    hasSecret_ = RAND_bytes(secret_, sizeof secret_) == 1;
}

VerifiedPasswords::~VerifiedPasswords()
{
    OPENSSL_cleanse(secret_, sizeof secret_);
}

void VerifiedPasswords::configure(int size, int seconds)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A zero or negative value for either turns the cache off: most_ becomes 0 and the loop below
    // empties it. With 100 and 600, up to 100 entries live for 600000 ms; the new age holds for
    // entries already kept, since age is judged at lookup.
    most_ = size > 0 && seconds > 0 ? static_cast<std::size_t>(size) : 0;
    age_ = static_cast<ULONGLONG>(std::max(seconds, 0)) * 1000ULL;
    while (entries_.size() > most_) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const auto& a, const auto& b) { return a.second.made < b.second.made; });
        entries_.erase(oldest);
    }
}

// The stored hash is part of the digest, so an entry stops matching once the account's password is
// changed. False means that no digest could be made, and callers then go on without the cache.
bool VerifiedPasswords::digestOf(const std::string& name, const std::string& stored, const std::string& password,
                                 std::string& digest) const
{
    if (!hasSecret_) return false;
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
    char sha256[] = "SHA256";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha256, 0),
                                     OSSL_PARAM_construct_end()};
    bool made = context != nullptr && EVP_MAC_init(context, secret_, sizeof secret_, parameters) == 1;
    // The parts go in one by one, each after its length, so that no two
    // triples read alike and the password is never copied onto a text of
    // its own.
    for (const std::string* part : {&name, &stored, &password}) {
        unsigned char length[8];
        std::uint64_t size = part->size();
        // The length goes in as eight bytes, lowest first: 300 is 2C 01 and six zeros. Without it
        // "ab" with "c" would read like "a" with "bc".
        for (unsigned char& byte : length) {
            byte = static_cast<unsigned char>(size & 0xFF);
            size >>= 8;
        }
        made = made && EVP_MAC_update(context, length, sizeof length) == 1 &&
               EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(part->data()), part->size()) == 1;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    made = made && EVP_MAC_final(context, out, &length, sizeof out) == 1;
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    if (!made) return false;
    digest.assign(reinterpret_cast<const char*>(out), length);
    return true;
}

// The caller holds lock_. An entry exactly age_ old still counts; an older one is erased on the
// way.
bool VerifiedPasswords::matches(const std::string& name, const std::string& digest)
{
    const auto found = entries_.find(name);
    if (found == entries_.end()) return false;
    if (clock_() - found->second.made > age_) {
        entries_.erase(found);
        return false;
    }
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    return found->second.digest.size() == digest.size() &&
           CRYPTO_memcmp(found->second.digest.data(), digest.data(), digest.size()) == 0;
}

void VerifiedPasswords::keep(const std::string& name, const std::string& digest)
{
    if (most_ == 0) return;
    const auto now = clock_();
    // The caller holds lock_. Replacing a name's entry does not make the map grow, so room is made
    // for a new name only.
    if (entries_.find(name) == entries_.end()) makeRoom(now);
    entries_[name] = Entry{digest, now};
}

bool VerifiedPasswords::isVerified(const std::string& name, const std::string& stored, const std::string& password)
{
    {
        // A first look spares the digest when the name has no entry. The lock is let go for the
        // digest, so matches() looks the entry up again afterwards.
        std::lock_guard<std::mutex> guard(lock_);
        if (most_ == 0 || entries_.find(name) == entries_.end()) return false;
    }
    std::string digest;
    if (!digestOf(name, stored, password, digest)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    return matches(name, digest);
}

void VerifiedPasswords::remember(const std::string& name, const std::string& stored, const std::string& password)
{
    std::string digest;
    if (!digestOf(name, stored, password, digest)) return;
    std::lock_guard<std::mutex> guard(lock_);
    keep(name, digest);
}

// Ends in one of three states: verified_, when the cache knows the password; holding_, when this
// login must do the check; or neither, when the cache is off or no digest could be made.
VerifiedPasswords::Login::Login(VerifiedPasswords& cache, const std::string& name, const std::string& stored,
                                const std::string& password)
    : cache_(cache), name_(name)
{
    {
        std::lock_guard<std::mutex> guard(cache_.lock_);
        if (cache_.most_ == 0) return;
    }
    if (!cache_.digestOf(name, stored, password, digest_)) return;
    std::unique_lock<std::mutex> lock(cache_.lock_);
    // Each waking starts over. If the first of three equal logins finds the password right, the
    // other two are verified here; if wrong, one of them takes over the check and the other waits
    // again.
    for (;;) {
        if (cache_.matches(name_, digest_)) {
            verified_ = true;
            return;
        }
        if (cache_.most_ == 0) return;
        // The mark is the digest, not the name, so logins with different passwords for one account
        // do not wait for each other.
        if (cache_.checking_.insert(digest_).second) {
            holding_ = true;
            return;
        }
        // Another login checks the same password: its result is this one's.
        ++cache_.waiting_;
        cache_.checked_.wait(lock);
        --cache_.waiting_;
    }
}

// A Login that goes away without a result, through an exception for instance, still lifts its
// mark; otherwise those waiting for it would sleep on.
VerifiedPasswords::Login::~Login()
{
    release();
}

void VerifiedPasswords::Login::checked(bool right)
{
    if (!holding_) return;
    {
        std::lock_guard<std::mutex> guard(cache_.lock_);
        // The entry is kept before release() lifts the mark, so that a woken login finds it and
        // need not check again.
        if (right) cache_.keep(name_, digest_);
    }
    release();
}

void VerifiedPasswords::Login::release()
{
    if (!holding_) return;
    // Cleared first, so that the destructor's call after checked() does nothing and cannot erase a
    // mark another login has set since.
    holding_ = false;
    {
        std::lock_guard<std::mutex> guard(cache_.lock_);
        cache_.checking_.erase(digest_);
    }
    // Logins waiting for different digests share one condition, so waking a single one might reach
    // the wrong one.
    cache_.checked_.notify_all();
}

// The caller holds lock_ and most_ is above 0. Entries past their age go first, until there is
// room for one; then the oldest go. With 100 of 100 and none too old, one is erased.
void VerifiedPasswords::makeRoom(ULONGLONG now)
{
    for (auto at = entries_.begin(); at != entries_.end() && entries_.size() >= most_;) {
        at = now - at->second.made > age_ ? entries_.erase(at) : std::next(at);
    }
    while (!entries_.empty() && entries_.size() >= most_) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const auto& a, const auto& b) { return a.second.made < b.second.made; });
        entries_.erase(oldest);
    }
}

void VerifiedPasswords::forget(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock_);
    entries_.erase(name);
}

void VerifiedPasswords::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
}

std::size_t VerifiedPasswords::size() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

std::size_t VerifiedPasswords::waiting() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_;
}

void VerifiedPasswords::setClock(Clock clock)
{
    std::lock_guard<std::mutex> guard(lock_);
    clock_ = std::move(clock);
}
