#include "CertificateStore.h"

#include "CertificateExpiry.h"

CertificateStore& CertificateStore::global()
{
    static CertificateStore store;
    return store;
}

std::shared_ptr<const CertificatePair> CertificateStore::take(const DataTls& settings, std::string& reason)
{
    // Read outside the lock: a handshake never waits for the disk.
    std::shared_ptr<const CertificatePair> loaded = CertificatePair::load(settings, reason);
    if (loaded == nullptr) return nullptr;
    std::shared_ptr<const CertificatePair> replaced;
    {
        std::lock_guard<std::mutex> guard(lock);
        replaced = std::move(held);
        held = loaded;
    }
    // A pair near its end is warned of now, not at the watch's next day.
    CertificateExpiry::global().look();
    // The pair put aside goes here unless a connection still holds it.
    return loaded;
}

std::shared_ptr<const CertificatePair> CertificateStore::hold(const DataTls& settings, std::string& reason)
{
    std::shared_ptr<const CertificatePair> pair = current();
    return pair != nullptr ? pair : take(settings, reason);
}

std::shared_ptr<const CertificatePair> CertificateStore::current() const
{
    std::lock_guard<std::mutex> guard(lock);
    return held;
}
