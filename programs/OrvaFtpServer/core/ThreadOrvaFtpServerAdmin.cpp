// What the administrator sees of a session and how one is ended from
// outside (the revocation of an account, the admin API), and what the
// session counts for /metrics.
#include <win32/time.h>

#include "../metrics/FtpMetrics.h"
#include "ThreadOrvaFtpServer.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

namespace {
constexpr int MESSAGE_ENDED = 2000060;
}  // namespace

ThreadOrvaFtpServer::Activity ThreadOrvaFtpServer::getActivity() const
{
    Activity activity;
    // One lock over the whole copy, so account, command and transfer figures belong to the same
    // moment.
    std::lock_guard<std::mutex> guard(timeLock);
    activity.account = loginAccount;
    activity.home = loginHome;
    activity.command = currentCommand;
    activity.tls = tlsBegun;
    // A start of 0 means no transfer is under way; the transfer fields then keep Activity's
    // defaults.
    if (transferStart != 0) {
        activity.transferring = true;
        activity.transferBytes = transferBytes;
        activity.transferMilliseconds = static_cast<std::int64_t>(GetTickCount64() - transferStart);
    }
    return activity;
}

std::string ThreadOrvaFtpServer::listenerName() const
{
    return getNetwork().implicitTls ? FtpMetrics::LISTENER_IMPLICIT : FtpMetrics::LISTENER_MAIN;
}

void ThreadOrvaFtpServer::noteLogin(const std::string& account, const std::string& home)
{
    std::lock_guard<std::mutex> guard(timeLock);
    loginAccount = account;
    loginHome = home;
}

void ThreadOrvaFtpServer::noteTransfer(std::int64_t byteCount)
{
    std::lock_guard<std::mutex> guard(timeLock);
    // Only the first call of a transfer sets the start. The count is a running total that replaces
    // the last one: calls with 4096 and then 8192 leave 8192.
    if (transferStart == 0) transferStart = GetTickCount64();
    transferBytes = byteCount;
}

bool ThreadOrvaFtpServer::endWithReason(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> guard(timeLock);
        // The first reason given is the one told.
        if (endReason.empty()) endReason = reason;
    }
    // Called after the block has released timeLock, and with the reason already stored for
    // processEndRequested to read.
    return requestEnd();
}

void ThreadOrvaFtpServer::processEndRequested()
{
    std::string reason;
    std::string account;
    {
        // Copied out under the lock, so that the record and the reply to the client are written
        // without holding it.
        std::lock_guard<std::mutex> guard(timeLock);
        reason = endReason;
        account = loginAccount;
    }
    orva3::type::PairList values;
    // Before a login has been noted the account is empty, and the session's user name stands in.
    values.add("USER", account.empty() ? getUser() : account);
    values.add("REASON", reason);
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", orva3::UtilityNumber::intToString(getPort(), orva3::define::DefineString::NUMBER_NORMAL));
    writeLog(MESSAGE_ENDED, values, "ThreadOrvaFtpServer::processEndRequested", __LINE__);
    sendCodeText(orva3::define::DefineFtp::CODE_421,
                 orva3::define::DefineFtp::getResponseMessage(orva3::define::DefineFtp::CODE_421));
}

void ThreadOrvaFtpServer::processTransferCompleted(std::string command, std::string, std::int64_t byteCount)
{
    FtpMetrics::transfer(listenerName(), command, true, byteCount);
    std::lock_guard<std::mutex> guard(timeLock);
    // Back to 0, so getActivity reports no transfer and the next noteTransfer takes a new start
    // time.
    transferStart = 0;
    transferBytes = 0;
}
