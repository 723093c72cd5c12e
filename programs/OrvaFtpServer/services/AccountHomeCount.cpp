/*
 * Counts an account's home through its storage and, for an account with a quota, hands the result
 * to AccountActivity as the new kept count. rescan ties the steps together: measure first, then
 * replace the kept count, then log old and new.
 */
#include "AccountHomeCount.h"

#include "AccountActivity.h"
#include "../storage/AccountStorage.h"
#include "orva3/log/Logger.h"

namespace {

constexpr int MESSAGE_RESCANNED = 2000120;

std::string countsText(const AccountHomeCount::Counts& counts)
{
    return std::to_string(counts.bytes) + " バイト, " + std::to_string(counts.files) + " ファイル";
}

}  // namespace

namespace AccountHomeCount {

bool measure(const DataAccount& account, const std::string& rootDir, Counts& counts)
{
    // The home's storage as a login opens it, counted as a login counts it.
    const AccountStorage::Home home = AccountStorage::open(account, rootDir, false);
    return home.storage != nullptr && home.storage->measure(counts.bytes, counts.files);
}

bool isKept(const DataAccount& account)
{
    // Either limit above 0 is enough; with both at 0 a rescan still counts and logs but replaces
    // nothing.
    return account.getLimits().quotaBytes > 0 || account.getLimits().quotaFiles > 0;
}

Rescan rescan(const DataAccount& account, const std::string& rootDir)
{
    Rescan result;
    result.measured = measure(account, rootDir, result.counts);
    result.kept = isKept(account);
    // A failed count leaves here, so a partial or zero figure never replaces the kept one, and
    // nothing is logged.
    if (!result.measured) return result;
    if (result.kept)
        result.hadCount = AccountActivity::global().correctUsage(account.getName(), result.counts, result.before);
    if (orva3::log::Logger::isEnabled(MESSAGE_RESCANNED)) {
        orva3::type::PairList values;
        values.add("USER", account.getName());
        values.add("BYTES", std::to_string(result.counts.bytes));
        values.add("FILES", std::to_string(result.counts.files));
        // "-" stands both for an account without a quota and for one not counted before.
        values.add("BEFORE", result.hadCount ? countsText(result.before) : "-");
        orva3::log::Logger::output(MESSAGE_RESCANNED, values, "AccountHomeCount", "rescan", __LINE__);
    }
    return result;
}

}  // namespace AccountHomeCount
