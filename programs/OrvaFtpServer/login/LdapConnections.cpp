#include "LdapConnections.h"

#include <cerrno>

namespace {

// An unbind is written to the connection, which the directory may have
// closed long since.
void closeAll(const std::vector<LDAP*>& closing)
{
    if (closing.empty()) return;
    const LdapConnections::QuietPipe quiet;
    for (LDAP* ld : closing) ldap_unbind_ext_s(ld, nullptr, nullptr);
}

}  // namespace

LdapConnections::QuietPipe::QuietPipe()
{
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
}

LdapConnections::QuietPipe::~QuietPipe()
{
    // Held back before: a pending one is not ours to take.
    if (sigismember(&previous, SIGPIPE) != 1) {
        const timespec none{0, 0};
        const int saved = errno;
        while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

LdapConnections& LdapConnections::shared()
{
    // Never destroyed: a session's thread may still ask the directory while
    // the process ends, and the kernel closes the kept sockets then.
    static LdapConnections& connections = *new LdapConnections;
    return connections;
}

std::string LdapConnections::keyOf(const std::string& server, const std::string& caFile, bool startTls,
                                   int timeoutSeconds)
{
    // Fields apart by a character none of them holds.
    return server + '\n' + caFile + '\n' + (startTls ? "starttls" : "") + '\n' + std::to_string(timeoutSeconds);
}

void LdapConnections::sweep(std::chrono::steady_clock::time_point now, std::vector<LDAP*>& closing)
{
    for (auto kept = idle.begin(); kept != idle.end();) {
        std::vector<Idle>& list = kept->second;
        for (auto one = list.begin(); one != list.end();) {
            if (now - one->since >= IDLE_LIFETIME) {
                closing.push_back(one->ld);
                one = list.erase(one);
            } else {
                ++one;
            }
        }
        kept = list.empty() ? idle.erase(kept) : std::next(kept);
    }
}

LDAP* LdapConnections::take(const std::string& key)
{
    std::vector<LDAP*> closing;
    LDAP* taken = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        sweep(std::chrono::steady_clock::now(), closing);
        auto kept = idle.find(key);
        if (kept != idle.end() && !kept->second.empty()) {
            // The latest given back: the likeliest still open.
            taken = kept->second.back().ld;
            kept->second.pop_back();
            if (kept->second.empty()) idle.erase(kept);
        }
    }
    closeAll(closing);
    return taken;
}

void LdapConnections::give(const std::string& key, LDAP* ld)
{
    if (ld == nullptr) return;
    std::vector<LDAP*> closing;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto now = std::chrono::steady_clock::now();
        sweep(now, closing);
        std::vector<Idle>& list = idle[key];
        if (list.size() < MOST_IDLE)
            list.push_back({ld, now});
        else
            closing.push_back(ld);
    }
    closeAll(closing);
}

void LdapConnections::clear()
{
    std::vector<LDAP*> closing;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& [key, list] : idle)
            for (const Idle& one : list) closing.push_back(one.ld);
        idle.clear();
    }
    closeAll(closing);
}

std::size_t LdapConnections::idleCount(const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock);
    auto kept = idle.find(key);
    return kept == idle.end() ? 0 : kept->second.size();
}

LdapConnections::~LdapConnections()
{
    clear();
}
