// The account's policy in the session: the conditions of its login (expiry,
// addresses, TLS, its session limit) and what its sessions may do (the
// library's SessionPolicy: operations, folder rules, speeds and the quota),
// with the records of what they refuse.
#include "ThreadOrvaFtpServer.h"

#include <win32/codepage.h>

#include "AccountActivity.h"
#include "AccountAdmission.h"
#include "orva3/define/DefineFtp.h"

using orva3::define::DefineFtp;
using orva3::net::SessionPolicy;

namespace {

std::string number(long long value)
{
    return std::to_string(value);
}

}  // namespace

bool ThreadOrvaFtpServer::admitAccount(const DataAccount& account, const std::string& userName, bool& first)
{
    const AccountLimits& limits = account.getLimits();
    orva3::type::PairList values;
    values.add("USER", userName);
    int record = 0;
    if (AccountAdmission::hasExpired(limits.expires, AccountAdmission::today())) {
        values.add("EXPIRES", limits.expires);
        record = 3000064;
    } else if (!AccountAdmission::isAllowedFrom(getIpAddress(), limits.allowFrom)) {
        record = 3000063;
    } else if (limits.requireTls && !isControlSecured()) {
        record = 3000065;
    }
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    if (record != 0) {
        // Told as a refused login is: the client learns nothing of why.
        writeLog(record, values, "ThreadOrvaFtpServer::admitAccount", __LINE__);
        sendCodeText(DefineFtp::CODE_530, DefineFtp::getResponseMessage(DefineFtp::CODE_530));
        return false;
    }
    leaveAccount();
    if (!AccountActivity::global().join(account.getName(), limits.maxSessions, first)) {
        values.add("LIMIT", number(limits.maxSessions));
        writeLog(3000066, values, "ThreadOrvaFtpServer::admitAccount", __LINE__);
        sendCodeText(DefineFtp::CODE_421, DefineFtp::getResponseMessage(DefineFtp::CODE_421));
        endsAfterReply = true;
        return false;
    }
    joinedAccount = account.getName();
    return true;
}

void ThreadOrvaFtpServer::leaveAccount()
{
    if (joinedAccount.empty()) return;
    AccountActivity::global().leave(joinedAccount);
    joinedAccount.clear();
}

void ThreadOrvaFtpServer::applyPolicy(const DataAccount& account, bool firstSession)
{
    const AccountLimits& limits = account.getLimits();
    accountExpiry = AccountAdmission::expiryMoment(limits.expires);
    SessionPolicy policy;
    policy.denied = account.getPermission() & SessionPolicy::ALL_OPERATIONS;
    // The rules name folders in the records' text; the disk names them in
    // UTF-8, as pathBelowRoot answers.
    for (SessionPolicy::FolderRule rule : SessionPolicy::readRules(limits.folderRules)) {
        std::string disk;
        if (!win32::cp932::toUtf8(rule.path, disk)) continue;
        rule.path = disk;
        policy.folders.push_back(rule);
    }
    policy.downloadKiB = limits.downloadLimit;
    policy.uploadKiB = limits.uploadLimit;
    if (limits.quotaBytes > 0 || limits.quotaFiles > 0) {
        policy.usage = AccountActivity::global().usageOf(account.getName());
        policy.usage->setQuota(limits.quotaBytes, limits.quotaFiles);
        // Counted again whenever no session of the account holds it: what
        // changed in the home meanwhile (by hand, by another server) counts.
        if (firstSession || !policy.usage->isCounted()) {
            orva3::net::AccountUsage::Counts counts;
            if (getStorage().measure(counts.bytes, counts.files)) policy.usage->setUsage(counts);
        }
    }
    setPolicy(std::move(policy));
}

void ThreadOrvaFtpServer::processPolicyRefused(std::string command, std::string argument, int operation,
                                               std::string path)
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("OPERATION", SessionPolicy::name(operation));
    values.add("COMMAND", command);
    // Where the path leads below the home, in the records' text (the
    // client's own text when the disk's name has no Shift_JIS form).
    std::string systemPath;
    values.add("PATH", win32::cp932::fromUtf8Reversible(path, systemPath) ? systemPath : shown(argument));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000061, values, "ThreadOrvaFtpServer::processPolicyRefused", __LINE__);
}

void ThreadOrvaFtpServer::processQuotaReached(std::string command, std::string argument, std::int64_t keptBytes,
                                              bool filesFull)
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("COMMAND", command);
    values.add("FILE", shown(argument));
    values.add("BYTES", number(keptBytes));
    const orva3::net::AccountUsage::Counts quota =
        policy.usage != nullptr ? policy.usage->getQuota() : orva3::net::AccountUsage::Counts{};
    values.add("QUOTA", filesFull ? number(quota.files) + " files" : number(quota.bytes) + " bytes");
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000062, values, "ThreadOrvaFtpServer::processQuotaReached", __LINE__);
}
