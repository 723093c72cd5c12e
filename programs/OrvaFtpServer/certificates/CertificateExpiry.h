#pragma once
// How near the certificate every TLS listener presents is to its end,
// told where an administrator looks: /status and orva-ftpd-admin status
// (the days left), /metrics (the not-after time and the days left, read
// from the store at each exposition) and the web console's dashboard; and,
// from WARNING_DAYS before its end, a warning in the log (3000036) once a
// day until a renewal is taken.
//
// The days left are whole days, rounded down (13 days and 23 hours is 13);
// a certificate past its end has a negative count. A pair the store takes
// is looked at at once, so a renewal that is itself near its end (or a
// reload that keeps an old one) is warned of without waiting for the day.
//
// Threads: the watch runs on a thread of its own, started by the first
// look; look() from any thread (the certificate store calls it when it
// takes a pair); stop() from the thread that ends the program.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "orva3/net/TlsCertificate.h"

class CertificateExpiry {
public:
    static constexpr int WARNING_DAYS = 14;
    static constexpr long long DAY_SECONDS = 86400;

    struct Facts {
        long long notAfter = 0;  // seconds since the epoch
        long long daysLeft = 0;
        bool warning = false;    // fewer than WARNING_DAYS left
    };
    // The facts of a certificate at the moment now (seconds since the epoch).
    static Facts of(const orva3::net::TlsCertificate::Info& info, long long now);

    // The last warning, and when the next one is due: while a certificate
    // is within its last WARNING_DAYS, a day after the last warning of it
    // (at once for another certificate).
    struct Reminder {
        std::string fingerprint;
        long long at = 0;
        // Seconds from now until a warning of the certificate is due; 0:
        // due now.
        long long dueIn(const orva3::net::TlsCertificate::Info& info, long long now) const;
    };

    // The process's watch.
    static CertificateExpiry& global();

    CertificateExpiry() = default;
    ~CertificateExpiry();
    CertificateExpiry(const CertificateExpiry&) = delete;
    CertificateExpiry& operator=(const CertificateExpiry&) = delete;

    // The store's pair looked at now (its warning logged when one is due),
    // and from then on once a day; the first look also has /metrics show
    // the certificate's gauges.
    void look();
    // The watch's thread ended; a later look starts it again.
    void stop();

private:
    std::mutex lock;
    std::condition_variable wake;
    std::thread watch;
    bool stopping = false;
    bool asked = false;
    // Only the watch's thread reads and writes it.
    Reminder reminder;

    // The thread ended; false when none ran.
    bool endWatch();
    void run();
    // Logs the warning when one is due; the seconds until the next look
    // is needed.
    long long check(long long now);
};
