#pragma once
// The server's one certificate store: the certificate and key that FTPS
// (explicit and implicit), the web console and the TCP admin API present,
// held as one CertificatePair. Whatever puts new files in place (an
// administrator's renewal, a deploy hook) asks the store to take them:
// every listener's new connections get the new pair from then on, and the
// connections already open keep the one they shook hands with. A pair
// that does not load is not taken: the held one stays, and the caller is
// told why.
//
// Who reads it: FTPS through the context the start and the reload hand the
// listening server (UtilityTls); the console's and the API's daemons at
// each handshake (HttpsCertificates); the status views for what it holds;
// the expiry watch (CertificateExpiry), which looks at each pair taken.
//
// Threads: take and hold come from the thread that starts and reloads the
// server; current from any thread (a lock guards the one pointer, never a
// file read or a handshake).
#include <memory>
#include <mutex>
#include <string>

#include "../records/DataTls.h"
#include "CertificatePair.h"

class CertificateStore {
public:
    // The process's store, which every TLS listener reads.
    static CertificateStore& global();

    CertificateStore() = default;
    CertificateStore(const CertificateStore&) = delete;
    CertificateStore& operator=(const CertificateStore&) = delete;

    // New files were put in place, take them: the pair the settings name
    // is read and, when it loads, held in place of the one held. The pair
    // taken, or null with reason (the held one stays).
    std::shared_ptr<const CertificatePair> take(const DataTls& settings, std::string& reason);
    // A listener's start: the pair held, or, when none is yet, the
    // settings' pair taken now; null with reason when none loads.
    std::shared_ptr<const CertificatePair> hold(const DataTls& settings, std::string& reason);
    // The pair held; null while none has loaded.
    std::shared_ptr<const CertificatePair> current() const;

private:
    mutable std::mutex lock;
    std::shared_ptr<const CertificatePair> held;
};
