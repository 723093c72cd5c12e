/*
 * Changes and reads an installation's ban list on an administrator's behalf. Every operation runs
 * inside adminAttempt, so a refusal thrown at some depth comes back as the AdminOutcome. Addresses
 * pass canonical() before the list is opened, and Opened turns a store's failed read or write into
 * a refusal. The three that write go from beginEdit through the store's change to tell and
 * finishEdit, so a refusal on the way leaves the last two undone.
 */
#include "BanOperations.h"

#include <ctime>

#include "../defender/AddressPrefix.h"
#include "../defender/BanLifting.h"
#include "../defender/Defender.h"
#include "../defender/DefenderPolicy.h"
#include "../records/DataDefender.h"
#include "AdminWords.h"

namespace BanOperations {

namespace {

long long now()
{
    return static_cast<long long>(std::time(nullptr));
}

DefenderPolicy policyOf(AdminInstallation& installation)
{
    // The assignment fills just the SettingsRecord part of the DataDefender, which is the part
    // readSettings answers; DefenderPolicy::of then reads it through the derived type.
    DataDefender settings;
    static_cast<SettingsRecord&>(settings) = installation.readSettings(DefenderSettings::file());
    return DefenderPolicy::of(settings);
}

// The installation's list, with its refusals.
class Opened {
public:
    Opened(AdminInstallation& installation, long long memorySeconds) : list(installation.banList(memorySeconds)) {}

    // The reference lives no longer than this Opened, which owns the list.
    BanStore& store() { return *list.store; }

    std::vector<Ban> load()
    {
        std::vector<Ban> bans;
        if (!store().load(bans)) refuse("the ban list cannot be read: ");
        return bans;
    }

    [[noreturn]] void refuseWrite() { refuse("the ban list cannot be written: "); }

private:
    RecordSource::BanList list;

    [[noreturn]] void refuse(const std::string& what)
    {
        // The list's own failure text is added here, so this must follow the failed call directly,
        // before another one on the store.
        refuseAdmin(AdminRefusal::FAILED, what + list.failure());
    }
};

}  // namespace

std::string canonical(const std::string& text)
{
    AddressPrefix prefix;
    if (!AddressPrefix::parse(text, prefix))
        refuseAdmin(AdminRefusal::INPUT, "not an address or a prefix (192.0.2.5, 192.0.2.0/24, 2001:db8::/64): " + text,
                    "address");
    return prefix.text();
}

long long seconds(const std::string& text)
{
    // The upper bound is 365 * 86400 = 31536000, which fits an int, so the cast loses nothing.
    // Zero is refused here because add() takes 0 as "use the policy's time".
    return AdminWords::toNumber(text, 1, static_cast<int>(MAX_SECONDS), "the ban's time (seconds)", "seconds");
}

AdminOutcome list(AdminInstallation& installation, std::vector<Ban>& bans)
{
    return adminAttempt([&] {
        Opened opened(installation, 0);
        // One moment for the whole list, so that no two bans are judged by different clocks.
        const long long at = now();
        bans.clear();
        for (const Ban& ban : opened.load())
            if (ban.isActive(at)) bans.push_back(ban);
    });
}

AdminOutcome add(AdminInstallation& installation, const std::string& given, long long time, Ban& made)
{
    return adminAttempt([&] {
        const std::string address = canonical(given);
        installation.beginEdit();
        const DefenderPolicy policy = policyOf(installation);
        Opened opened(installation, policy.banMemorySeconds);
        const std::vector<Ban> bans = opened.load();
        Ban ban;
        ban.address = address;
        ban.since = now();
        // An earlier ban of the same address counts as long as the policy remembers it, whether it
        // is still in force or ended. With a memory of 86400, a ban that ended at 1000000 is
        // remembered until 1086400: a new one at 1050000 gets its repeat plus 1, one at 1090000
        // does not.
        for (const Ban& before : bans)
            if (before.address == address && before.until + policy.banMemorySeconds >= ban.since)
                ban.repeat = before.repeat + 1;
        // Needs the repeat worked out above, since the policy's time depends on it; a time given
        // by the administrator overrides it.
        ban.until = ban.since + (time > 0 ? time : policy.banTime(ban.repeat));
        ban.causes = "管理者";
        // A fresh version for each ban made, so that a lifter who read the ban before this one is
        // refused by remove().
        ban.version = Ban::nextVersion();
        if (!opened.store().add(ban)) opened.refuseWrite();
        made = ban;
        installation.tell(address + " banned until " + Defender::shownTime(ban.until));
        installation.finishEdit();
    });
}

AdminOutcome find(AdminInstallation& installation, const std::string& given, Ban& found)
{
    return adminAttempt([&] {
        // Called for its refusal alone; the lookup below takes the address as typed.
        canonical(given);
        Opened opened(installation, 0);
        const std::vector<Ban> bans = opened.load();
        const Ban* ban = BanLifting::banOf(bans, given, now());
        if (ban == nullptr) refuseAdmin(AdminRefusal::UNKNOWN, "no ban of " + given, "address");
        // Copied out, because ban points into the local list.
        found = *ban;
    });
}

void refuseStale(const Ban& ban, long long expected)
{
    refuseAdmin(AdminRefusal::STALE,
                "the ban " + ban.address + " was changed by another administrator since version " +
                    std::to_string(expected) + " was read: it is at version " + std::to_string(ban.version) +
                    "; nothing changed",
                "version");
}

bool parseVersion(const std::string& word, long long& version)
{
    // At most 18 digits: the largest, 999999999999999999, still fits a long long, so stoll cannot
    // overflow. Signs and blanks are refused too, and version is left untouched on false.
    if (word.empty() || word.size() > 18 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    version = std::stoll(word);
    return true;
}

AdminOutcome remove(AdminInstallation& installation, const std::string& given, std::vector<std::string>& lifted,
                    const std::optional<long long>& version)
{
    return adminAttempt([&] {
        canonical(given);  // refused unless an address or a prefix
        installation.beginEdit();
        Opened opened(installation, policyOf(installation).banMemorySeconds);
        const std::vector<Ban> bans = opened.load();
        // Filled before anything is removed, so a caller may read lifted as what was lifted only
        // when the outcome is done.
        lifted = BanLifting::liftedBy(bans, given, now());
        if (lifted.empty()) refuseAdmin(AdminRefusal::UNKNOWN, "no ban of " + given, "address");
        if (version) {
            const Ban& named = *BanLifting::banOf(bans, given, now());
            if (named.version != *version) refuseStale(named, *version);
            // The version read speaks for this one ban, so the others that liftedBy found stay.
            lifted = {named.address};
        }
        for (const std::string& each : lifted) {
            if (!opened.store().remove(each)) opened.refuseWrite();
            installation.tell(each + " no longer banned");
        }
        installation.finishEdit();
    });
}

AdminOutcome clear(AdminInstallation& installation)
{
    return adminAttempt([&] {
        installation.beginEdit();
        Opened opened(installation, 0);
        // Saved without a load first, so a list that does not read is not refused for that. Ended
        // bans go as well, and a later add() finds no earlier ban to count as a repeat.
        if (!opened.store().save({})) opened.refuseWrite();
        installation.tell("ban list cleared");
        installation.finishEdit();
    });
}

}  // namespace BanOperations
