// Records of the commands served beyond the original set: an extended data
// connection is logged as PORT and PASV are, EPSV ALL and a transfer that
// restarts at an offset have records of their own. REST, FEAT, MLSD and
// MLST change nothing and leave only their command and reply records.
#include "ThreadOrvaFtpServer.h"

#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

using orva3::define::DefineFtp;
using orva3::net::ServerFtpThread;

namespace {

constexpr int CODE_EXTENDED_PASSIVE = 229;

}  // namespace

int ThreadOrvaFtpServer::responseEprt(std::string argument)
{
    const ReplyFollower record(*this, [&](int code) {
        if (code != DefineFtp::CODE_200) return;
        orva3::type::PairList values;
        values.add("USER", getUser());
        values.add("IPADDRESS", getDataHost());
        values.add("PORT", orva3::UtilityNumber::intToString(getDataPort(),
                                                             orva3::define::DefineString::NUMBER_NORMAL));
        writeLog(2000008, values, "ThreadOrvaFtpServer::responseEprt", __LINE__);
    });
    return ServerFtpThread::responseEprt(argument);
}

int ThreadOrvaFtpServer::responseEpsv(std::string argument)
{
    const ReplyFollower record(*this, [&](int code) {
        if (code != CODE_EXTENDED_PASSIVE && code != DefineFtp::CODE_200) return;
        orva3::type::PairList values;
        values.add("USER", getUser());
        if (code == DefineFtp::CODE_200) {
            writeLog(2000025, values, "ThreadOrvaFtpServer::responseEpsv", __LINE__);
        } else {
            writeLog(2000009, values, "ThreadOrvaFtpServer::responseEpsv", __LINE__);
        }
    });
    return ServerFtpThread::responseEpsv(argument);
}

void ThreadOrvaFtpServer::processRestart(std::string command, std::string argument,
                                         std::int64_t offset)
{
    orva3::type::PairList values;
    values.add("METHOD", shown(command));
    values.add("USER", getUser());
    values.add("PATH", shown(argument));
    values.add("OFFSET", orva3::UtilityNumber::int64ToString(
                             offset, orva3::define::DefineString::NUMBER_NORMAL));
    writeLog(2000024, values, "ThreadOrvaFtpServer::processRestart", __LINE__);
}
