// What the administrator sees of a session and how one is ended from
// outside (the revocation of an account, the admin API), and what the
// session counts for /metrics.
#include "../metrics/FtpMetrics.h"
#include "ThreadOrvaFtpServer.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

namespace {
constexpr int MESSAGE_ENDED = 2000060;
}  // namespace

std::string ThreadOrvaFtpServer::listenerName() const
{
    return getNetwork().implicitTls ? FtpMetrics::LISTENER_IMPLICIT : FtpMetrics::LISTENER_MAIN;
}

void ThreadOrvaFtpServer::processEndRequested()
{
    const std::string reason = endReason();
    const std::string account = getActivity().account;
    orva3::type::PairList values;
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
    noteTransferEnded();
}
