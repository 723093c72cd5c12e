// The records of what the account's policy refuses (its operations and
// folder rules, its quota), each also a refused event; the policy itself
// comes from the login (AccountLogin).
#include "ThreadOrvaFtpServer.h"

#include <win32/codepage.h>

#include "orva3/define/DefineFtp.h"

using orva3::define::DefineFtp;
using orva3::session::SessionPolicy;

namespace {

std::string number(long long value)
{
    return std::to_string(value);
}

}  // namespace

void ThreadOrvaFtpServer::emitRefused(const std::string& command, const std::string& argument, const char* reason)
{
    orva3::session::Event event = fileEvent(orva3::session::EventKind::REFUSED, command, argument);
    event.result = orva3::session::EventResult::REFUSED;
    event.reason = reason;
    emitEvent(event);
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
    emitRefused(command, argument, "policy");
}

void ThreadOrvaFtpServer::processQuotaReached(std::string command, std::string argument, std::int64_t keptBytes,
                                              bool filesFull)
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("COMMAND", command);
    values.add("FILE", shown(argument));
    values.add("BYTES", number(keptBytes));
    const std::shared_ptr<orva3::session::AccountUsage>& usage = getPolicy().usage;
    const orva3::session::AccountUsage::Counts quota =
        usage != nullptr ? usage->getQuota() : orva3::session::AccountUsage::Counts{};
    values.add("QUOTA", filesFull ? number(quota.files) + " files" : number(quota.bytes) + " bytes");
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000062, values, "ThreadOrvaFtpServer::processQuotaReached", __LINE__);
    emitRefused(command, argument, "quota");
}
