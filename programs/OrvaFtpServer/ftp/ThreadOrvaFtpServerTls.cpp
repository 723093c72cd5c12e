// The TLS commands' records: the library's handlers answer; a record
// follows a success, and every failed handshake and every refusal for want
// of TLS leaves a warning.
#include "ThreadOrvaFtpServer.h"
#include "../metrics/FtpMetrics.h"

#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

using orva3::define::DefineFtp;
using orva3::net::ServerFtpThread;

namespace {

constexpr int CODE_234 = 234;

std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

std::string trimmed(const std::string& text)
{
    return orva3::UtilityString::trim(text, orva3::define::DefineString::TRIM_BOTH);
}

}  // namespace

int ThreadOrvaFtpServer::responseAuth(std::string argument)
{
    // The library's handler runs first, because the protocol and cipher shown in the record are
    // read from the connection it secures.
    const int code = ServerFtpThread::responseAuth(argument);
    // Both tests are needed: a 234 reply alone does not show that the control connection is
    // secured, and writeTlsBegun() may run only once it is.
    if (code != CODE_234 || !isControlSecured()) return code;
    writeTlsBegun("ThreadOrvaFtpServer::responseAuth", __LINE__);
    noteTlsBegun();
    return code;
}

void ThreadOrvaFtpServer::processImplicitTls()
{
    if (!isControlSecured()) return;
    writeTlsBegun("ThreadOrvaFtpServer::processImplicitTls", __LINE__);
    noteTlsBegun();
}

// Needs a secured control connection, as the socket's TLS connection is read at once; both callers
// test isControlSecured() first. They pass their own name and line, so that the record points to
// them.
void ThreadOrvaFtpServer::writeTlsBegun(const char* method, int line) const
{
    orva3::net::TlsConnection* tls = getSocket()->getTls();
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("PROTOCOL", tls->getProtocol());
    values.add("CIPHER", tls->getCipher());
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(2000032, values, method, line);
}

void ThreadOrvaFtpServer::noteTlsBegun()
{
    FtpMetrics::tlsHandshake(listenerName(), true);
    noteTls();
}

int ThreadOrvaFtpServer::responsePbsz(std::string argument)
{
    // Set up before the library's handler runs, so that it is in place when the reply code is
    // known. The lambda holds argument by reference and must not outlive this call.
    const ReplyFollower record(*this, [&](int code) {
        if (code != DefineFtp::CODE_200) return;
        orva3::type::PairList values;
        values.add("USER", getUser());
        values.add("SIZE", shown(trimmed(argument)));
        writeLog(2000033, values, "ThreadOrvaFtpServer::responsePbsz", __LINE__);
    });
    return ServerFtpThread::responsePbsz(argument);
}

int ThreadOrvaFtpServer::responseProt(std::string argument)
{
    const ReplyFollower record(*this, [&](int code) {
        if (code != DefineFtp::CODE_200) return;
        orva3::type::PairList values;
        values.add("USER", getUser());
        // Trimmed and put in upper case, so that " p" and "P" are both recorded as P; the library
        // still gets the argument as it came.
        values.add("LEVEL", shown(orva3::UtilityString::toUpper(trimmed(argument))));
        writeLog(2000034, values, "ThreadOrvaFtpServer::responseProt", __LINE__);
    });
    return ServerFtpThread::responseProt(argument);
}

// Besides its record, a failed handshake is an offence to the server and the false case of the
// count that noteTlsBegun() makes with true.
void ThreadOrvaFtpServer::processTlsFailed(std::string command, std::string reason)
{
    orva3::type::PairList values;
    values.add("METHOD", shown(command));
    values.add("USER", getUser());
    values.add("REASON", shown(reason));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000012, values, "ThreadOrvaFtpServer::processTlsFailed", __LINE__);
    server.offend(Offence::TLS_FAILED);
    FtpMetrics::tlsHandshake(listenerName(), false);
}

// A refused command is no failed handshake: unlike processTlsFailed(), this reports no offence and
// counts nothing.
void ThreadOrvaFtpServer::processTlsRefused(std::string command, int code)
{
    orva3::type::PairList values;
    values.add("METHOD", shown(command));
    values.add("USER", getUser());
    values.add("CODE", number(code));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000013, values, "ThreadOrvaFtpServer::processTlsRefused", __LINE__);
}
