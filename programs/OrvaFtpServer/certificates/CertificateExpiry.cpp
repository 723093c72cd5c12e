/*
 * Warns in the log, about once a day, while the current certificate is near or past its end, and
 * shows its expiry as metrics. look() starts one background thread or wakes it; the thread's loop
 * in run() calls check(), which logs when a warning is due and returns the seconds to sleep. The
 * lock guards the flags and the thread's start, and is not held during a check. stop() ends the
 * thread and takes the metrics collector away.
 */
#include "CertificateExpiry.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include "../metrics/FtpMetrics.h"
#include "CertificateStore.h"
#include "orva3/log/Logger.h"

namespace {

const char* const SOURCE_NAME = "CertificateExpiry";
constexpr int MESSAGE_EXPIRING = 3000036;
// However far the next warning is, the watch looks again within the hour:
// a clock set meanwhile never holds a warning back for long.
constexpr long long LONGEST_WAIT = 3600;

long long wallClock()
{
    return static_cast<long long>(std::time(nullptr));
}

// Rounded down for a certificate past its end too (-1 for its first day).
long long wholeDays(long long seconds)
{
    const long long days = seconds / CertificateExpiry::DAY_SECONDS;
    // Division truncates towards zero, so one second past the end gives 0 and is taken down to -1;
    // exactly one day past is already -1 and stays.
    return seconds < 0 && seconds % CertificateExpiry::DAY_SECONDS != 0 ? days - 1 : days;
}

void showGauges()
{
    const std::shared_ptr<const CertificatePair> pair = CertificateStore::global().current();
    // With no certificate the gauges are left as they were.
    if (pair == nullptr) return;
    const CertificateExpiry::Facts facts = CertificateExpiry::of(pair->info(), wallClock());
    FtpMetrics::certificate(facts.notAfter, facts.daysLeft);
}

}  // namespace

CertificateExpiry::Facts CertificateExpiry::of(const orva3::net::TlsCertificate::Info& info, long long now)
{
    Facts facts;
    facts.notAfter = info.notAfterSeconds;
    facts.daysLeft = wholeDays(info.notAfterSeconds - now);
    facts.warning = facts.daysLeft < WARNING_DAYS;
    return facts;
}

long long CertificateExpiry::Reminder::dueIn(const orva3::net::TlsCertificate::Info& info, long long now) const
{
    const Facts facts = of(info, now);
    // With exactly WARNING_DAYS left there is no warning yet and the difference is 0; the minimum
    // of 1 keeps that from reading as due now.
    if (!facts.warning) return std::max(1LL, facts.notAfter - WARNING_DAYS * DAY_SECONDS - now);
    // The day's pause belongs to one fingerprint: a replaced certificate that is also near its end
    // is warned of at once.
    if (info.fingerprint == fingerprint && now - at < DAY_SECONDS) return at + DAY_SECONDS - now;
    return 0;
}

CertificateExpiry& CertificateExpiry::global()
{
    static CertificateExpiry watch;
    return watch;
}

CertificateExpiry::~CertificateExpiry()
{
    // At the program's end the registry may be gone already: the thread
    // alone is ended here.
    endWatch();
}

void CertificateExpiry::look()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        asked = true;
        if (!watch.joinable()) {
            stopping = false;
            watch = std::thread([this] { run(); });
            FtpMetrics::registry().setCollector("certificate", showGauges);
        }
    }
    wake.notify_all();
}

void CertificateExpiry::stop()
{
    if (endWatch()) FtpMetrics::registry().setCollector("certificate", nullptr);
}

bool CertificateExpiry::endWatch()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!watch.joinable()) return false;
        stopping = true;
    }
    wake.notify_all();
    // Joined with the lock released, since run() must take it again to see stopping and leave.
    watch.join();
    return true;
}

void CertificateExpiry::run()
{
    std::unique_lock<std::mutex> held(lock);
    while (!stopping) {
        // Cleared before the check, so a look() arriving during it sets the flag again and the
        // wait below returns at once.
        asked = false;
        held.unlock();
        const long long wait = check(wallClock());
        held.lock();
        wake.wait_for(held, std::chrono::seconds(wait), [this] { return stopping || asked; });
    }
}

long long CertificateExpiry::check(long long now)
{
    const std::shared_ptr<const CertificatePair> pair = CertificateStore::global().current();
    if (pair == nullptr) return LONGEST_WAIT;
    const orva3::net::TlsCertificate::Info& info = pair->info();
    const long long dueIn = reminder.dueIn(info, now);
    if (dueIn > 0) return std::min(dueIn, LONGEST_WAIT);
    // Noted even when the message is disabled, so enabling it later brings no warning until the
    // day has passed.
    reminder = {info.fingerprint, now};
    if (orva3::log::Logger::isEnabled(MESSAGE_EXPIRING)) {
        orva3::type::PairList values;
        values.add("FILE", pair->file());
        values.add("SUBJECT", info.subject);
        values.add("EXPIRY", info.notAfter);
        values.add("DAYS", std::to_string(of(info, now).daysLeft));
        values.add("FINGERPRINT", info.fingerprint);
        orva3::log::Logger::output(MESSAGE_EXPIRING, values, SOURCE_NAME, "CertificateExpiry::check", __LINE__);
    }
    return LONGEST_WAIT;
}
