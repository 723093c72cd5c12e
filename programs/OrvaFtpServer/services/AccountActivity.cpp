/*
 * Keeps a session count and a shared usage object for each account name in one process-wide map. A
 * login's join takes a place here first and then asks the site when one is active; leave gives
 * both back. Entries are not erased at logout, so the usage object usageOf made is the one that
 * later sessions, rescans and queries find.
 */
#include "AccountActivity.h"

#include "SiteLimits.h"

AccountActivity& AccountActivity::global()
{
    static AccountActivity activity;
    return activity;
}

bool AccountActivity::join(const std::string& name, int most, bool& first)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        Entry& entry = accounts[name];
        // A limit of 0 or below refuses nobody here. With most 2 and two sessions counted, a third
        // is refused before the count moves; with one counted, it becomes 2 and first is false.
        if (most > 0 && entry.sessions >= most) return false;
        first = entry.sessions == 0;
        ++entry.sessions;
    }
    // On a site the limit is the site's, and so is the first session.
    SiteLimits& site = SiteLimits::global();
    // The place is already counted while the site is asked outside the lock, so a refusal by the
    // site has to give it back.
    if (!site.isActive() || site.join(name, most, first)) return true;
    std::lock_guard<std::mutex> guard(lock);
    --accounts[name].sessions;
    return false;
}

void AccountActivity::leave(const std::string& name)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = accounts.find(name);
        // An unmatched leave stops here: the count never falls below 0, and the site is not told
        // of a session that was not counted.
        if (found == accounts.end() || found->second.sessions <= 0) return;
        --found->second.sessions;
    }
    SiteLimits& site = SiteLimits::global();
    if (site.isActive()) site.leave(name);
}

int AccountActivity::sessionsOf(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = accounts.find(name);
    return found == accounts.end() ? 0 : found->second.sessions;
}

std::shared_ptr<orva3::session::AccountUsage> AccountActivity::usageOf(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock);
    Entry& entry = accounts[name];
    if (entry.usage == nullptr) entry.usage = std::make_shared<orva3::session::AccountUsage>();
    // On a site its counts are the site's.
    SiteLimits& site = SiteLimits::global();
    if (site.isActive() && !entry.usage->hasLedger()) entry.usage->setLedger(site.ledgerOf(name));
    return entry.usage;
}

bool AccountActivity::countedUsage(const std::string& name, orva3::session::AccountUsage::Counts& usage) const
{
    std::shared_ptr<orva3::session::AccountUsage> kept;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = accounts.find(name);
        if (found != accounts.end()) kept = found->second.usage;
    }
    // Asked outside the lock: on a site it reads the store.
    if (kept == nullptr || !kept->isCounted()) return false;
    usage = kept->getUsage();
    return true;
}

std::vector<std::shared_ptr<orva3::session::AccountUsage>> AccountActivity::homesAmong(
    const std::vector<orva3::storage::FolderKey>& folders)
{
    std::vector<std::shared_ptr<orva3::session::AccountUsage>> found;
    std::lock_guard<std::mutex> guard(lock);
    // A home is known once a login counted it.
    for (const auto& [name, entry] : accounts) {
        if (entry.usage == nullptr) continue;
        for (const orva3::storage::FolderKey& folder : folders)
            if (entry.usage->isHome(folder)) {
                // One match is enough: a home that matches two folders is still listed once.
                found.push_back(entry.usage);
                break;
            }
    }
    return found;
}

bool AccountActivity::correctUsage(const std::string& name, orva3::session::AccountUsage::Counts counts,
                                   orva3::session::AccountUsage::Counts& before)
{
    // usageOf takes the lock itself, and std::mutex is not recursive, so it must not be held here.
    const std::shared_ptr<orva3::session::AccountUsage> usage = usageOf(name);
    const bool kept = usage->isCounted();
    if (kept) before = usage->getUsage();
    usage->setUsage(counts);
    return kept;
}
