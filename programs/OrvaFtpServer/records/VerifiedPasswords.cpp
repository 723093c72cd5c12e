#include "VerifiedPasswords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <win32/time.h>

#include <algorithm>
#include <utility>

VerifiedPasswords& VerifiedPasswords::global()
{
    static VerifiedPasswords cache;
    return cache;
}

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
    most_ = size > 0 && seconds > 0 ? static_cast<std::size_t>(size) : 0;
    age_ = static_cast<ULONGLONG>(std::max(seconds, 0)) * 1000ULL;
    while (entries_.size() > most_) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const auto& a, const auto& b) { return a.second.made < b.second.made; });
        entries_.erase(oldest);
    }
}

bool VerifiedPasswords::digestOf(const std::string& name, const std::string& stored, const std::string& password,
                                 std::string& digest) const
{
    if (!hasSecret_) return false;
    // Each part is preceded by its length, so no two triples read alike.
    std::string message;
    for (const std::string* part : {&name, &stored, &password}) {
        message += std::to_string(part->size());
        message += ':';
        message += *part;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool made = HMAC(EVP_sha256(), secret_, sizeof secret_, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size(), out, &length) != nullptr;
    OPENSSL_cleanse(message.data(), message.size());
    if (!made) return false;
    digest.assign(reinterpret_cast<const char*>(out), length);
    return true;
}

bool VerifiedPasswords::isVerified(const std::string& name, const std::string& stored, const std::string& password)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (most_ == 0 || entries_.find(name) == entries_.end()) return false;
    }
    std::string digest;
    if (!digestOf(name, stored, password, digest)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = entries_.find(name);
    if (found == entries_.end()) return false;
    if (clock_() - found->second.made > age_) {
        entries_.erase(found);
        return false;
    }
    return found->second.digest.size() == digest.size() &&
           CRYPTO_memcmp(found->second.digest.data(), digest.data(), digest.size()) == 0;
}

void VerifiedPasswords::remember(const std::string& name, const std::string& stored, const std::string& password)
{
    std::string digest;
    if (!digestOf(name, stored, password, digest)) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (most_ == 0) return;
    const auto now = clock_();
    if (entries_.find(name) == entries_.end()) makeRoom(now);
    entries_[name] = Entry{digest, now};
}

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

void VerifiedPasswords::setClock(Clock clock)
{
    std::lock_guard<std::mutex> guard(lock_);
    clock_ = std::move(clock);
}
