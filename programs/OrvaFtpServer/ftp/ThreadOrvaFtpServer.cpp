#include "ThreadOrvaFtpServer.h"

#include "../events/NumberField.h"
#include "../metrics/FtpMetrics.h"
#include "../services/ProgramGlobals.h"

#include <win32/codepage.h>
#include <win32/names.h>

#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/ftp/ResponseFtp.h"

namespace {

// constexpr: the records' places (RecordPlace) are made at compile time.
constexpr const char* SOURCE_NAME = "ThreadOrvaFtpServer";

// The client's command word is the upper-case word, in any case.
bool isWord(const std::string& command, const std::string& upperWord)
{
    if (command.size() != upperWord.size()) return false;
    for (std::size_t at = 0; at < command.size(); ++at) {
        const char c = command[at];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upperWord[at]) return false;
    }
    return true;
}

std::string number(long long value)
{
    return std::to_string(value);
}

}  // namespace

ThreadOrvaFtpServer::ThreadOrvaFtpServer(orva3::net::SocketTcp* connection, std::string rootDir)
    : orva3::net::ServerFtpThread(connection, std::move(rootDir)), server(notes(), *this, SOURCE_NAME)
{
    // Taken now: once the connection has been shut down the system may no
    // longer name its peer, and the records still need it.
    if (connection != nullptr) setPeer(connection->getPeerAddress(), connection->getPeerPort());
}

ThreadOrvaFtpServer::~ThreadOrvaFtpServer() = default;

void ThreadOrvaFtpServer::countPeerAtAccept()
{
    server.countPeerAtAccept();
}

int ThreadOrvaFtpServer::run()
{
    server.begin();
    const int result = orva3::net::ServerFtpThread::run();
    server.end(isOverLimit());
    return result;
}

void ThreadOrvaFtpServer::noteUserLine(const std::string& argument, const std::string& shownName)
{
    lineMask.setLoginPending(true);
    // The name as the USER handler takes it: accounts hold Shift_JIS, and a
    // UTF-8 name without that form is no account's.
    std::string name = argument;
    const bool hasForm = !isUtf8Names() || win32::cp932::fromUtf8Reversible(argument, name);
    bool isAccount = false;
    if (hasForm) {
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        isAccount = dataAccountList.findByName(name).getId() != -1;
    }
    if (isAccount)
        lineMask.setRefusedName(std::string(), std::string());
    else
        lineMask.setRefusedName(shownName, hasForm ? name : shownName);
}

bool ThreadOrvaFtpServer::processClientAddress(const std::string& address, int port, bool named)
{
    return server.clientAddress(address, port, named);
}

void ThreadOrvaFtpServer::processProxyRefused(const std::string& address, int port,
                                              orva3::net::ProxyHeader::Fault fault, bool data)
{
    server.proxyRefused(address, port, fault, data);
}

int ThreadOrvaFtpServer::sendCodeText(int code, const std::string& text)
{
    orva3::net::ResponseFtp response;
    response.setCode(code);
    response.setText(text);
    sendReply(&response);
    return code;
}

int ThreadOrvaFtpServer::processReceive(std::string command, std::string argument)
{
    // An account that expired while logged in ends here: the line is not
    // served, the end tells 421 and why.
    if (!server.requestTaken()) return 1;
    // A balancer's own connection that does more than a health check does
    // (QUIT) is a session like any other: recorded from here on, its
    // connection's record first.
    if (isBalancersOwn() && !isWord(command, orva3::define::DefineFtp::COMMAND_QUIT)) server.becomesSession();
    if (!isLoggedIn() && ++linesBeforeLogin > LINES_BEFORE_LOGIN) {
        orva3::type::PairList values;
        values.add("IPADDRESS", getIpAddress());
        values.add("PORT", number(getPort()));
        values.add("LIMIT", number(LINES_BEFORE_LOGIN));
        writeLog(3000015, values, "ThreadOrvaFtpServer::processReceive", __LINE__);
        server.offend(Offence::LINE_BOUND);
        server.refuseConnection(FtpMetrics::REFUSED_BEFORE_LOGIN);
        quietReplies = true;
        sendCodeText(orva3::define::DefineFtp::CODE_421,
                     orva3::define::DefineFtp::getResponseMessage(orva3::define::DefineFtp::CODE_421));
        return -1;
    }
    // Before any record of this line: a password in it never reaches the
    // log, whatever form the client sent it in.
    // The records show the line's shown form: the mask compares with that.
    std::string shownCommand = shown(command);
    std::string shownArgument = shown(argument);
    // Whether the command is one the session serves matters only while a
    // login is pending; the bytes as sent only where the shown form changed
    // them. An ordinary line costs neither a lookup nor a copy.
    noteCommand(shownCommand);
    const bool userLine = isWord(command, orva3::define::DefineFtp::COMMAND_USER);
    if (userLine) noteUserLine(argument, shownArgument);
    const bool known = userLine || !lineMask.isLoginPending() ||
                       findCommand(orva3::UtilityString::toUpper(command)) != nullptr;
    const bool changed = shownCommand != command || shownArgument != argument;
    lineMask.setLine(shownCommand, shownArgument, known, changed ? command + " " + argument : std::string());
    // Rules are written in Shift_JIS: a UTF-8 session's line is matched in
    // its shown form.
    std::string ruleArgument = isUtf8Names() ? shownArgument : argument;
    static constinit orva3::log::RecordPlace RECEIVED(1000004, SOURCE_NAME, "ThreadOrvaFtpServer::processReceive",
                                                      __LINE__, {"METHOD", "CONTENTS"});
    writeLedLog(RECEIVED, {shownCommand, shownArgument});

    const int result = failureResponse(command, std::move(ruleArgument));
    if (result == FAILURE_NONE) {
        // Until its final reply (a transfer's 150 is not one).
        noteServing(true);
        return 0;
    }
    // Only an upper-case QUIT refused with 400 or more (or dropped) ends the
    // session.
    if (command == "QUIT" && result >= 400) return -1;
    return 1;
}

int ThreadOrvaFtpServer::processSend(int code, const std::string& text)
{
    // From the USER line (or the 331 that asks for the password) until a
    // login succeeds, a line of any shape may hold the password: a client
    // whose USER was refused may still send it.
    if (code == 331) lineMask.setLoginPending(true);
    if (code == 230) lineMask.setLoginPending(false);
    if (code >= 200) noteServing(false);
    if (quietReplies) return 0;
    static constinit orva3::log::RecordPlace SENT(1000005, SOURCE_NAME, "ThreadOrvaFtpServer::processSend", __LINE__,
                                                  {"CODE", "MESSAGE"});
    const NumberField shownCode(code);
    std::string holder;
    writeLedLog(SENT, {shownCode.view(), shownView(text, holder)});
    return 0;
}

void ThreadOrvaFtpServer::processSendTimeout(int timeout)
{
    server.recordTimedOut(timeout, "ThreadOrvaFtpServer::processSendTimeout", __LINE__);
}

void ThreadOrvaFtpServer::processResponseTimeout(int timeout)
{
    server.recordTimedOut(timeout, "ThreadOrvaFtpServer::processResponseTimeout", __LINE__);
}

void ThreadOrvaFtpServer::processDataConnectTimeout(std::string command, std::string argument,
                                                    std::int64_t)
{
    orva3::type::PairList values;
    values.add("METHOD", shown(command));
    values.add("USER", getUser());
    values.add("FILE", shown(argument));
    values.add("TIMEOUT", number(getDataTimeout()));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000004, values, "ThreadOrvaFtpServer::processDataConnectTimeout", __LINE__);
}

void ThreadOrvaFtpServer::processTransferFailed(std::string command, std::string argument,
                                                std::int64_t byteCount)
{
    server.recordFailedTransfer(command, shown(argument), byteCount);
}

void ThreadOrvaFtpServer::processTransferWriteFailed(std::string command, std::string argument,
                                                     std::int64_t byteCount, orva3::storage::Fault fault,
                                                     std::uint32_t error)
{
    server.recordFailedTransfer(command, shown(argument), byteCount, fault, error);
}

void ThreadOrvaFtpServer::processTransferFailure(std::string command, TransferFailure cause, std::int64_t bytes)
{
    server.countTransfer(command, bytes, failureName(cause));
    noteTransferEnded();
}

void ThreadOrvaFtpServer::processTransferCompleted(std::string command, std::string, std::int64_t byteCount)
{
    server.countTransfer(command, byteCount, nullptr);
    noteTransferEnded();
}

void ThreadOrvaFtpServer::processNameRefused(std::string command, std::string argument, int problem)
{
    server.nameRefused(command, shown(argument), problem == NAME_HOLDS_CONTROL_BYTE, problem);
}

void ThreadOrvaFtpServer::processStorProgress(std::string, std::int64_t byteCount)
{
    noteTransfer(byteCount);
}

void ThreadOrvaFtpServer::processRetrProgress(std::string, std::int64_t byteCount)
{
    noteTransfer(byteCount);
}

void ThreadOrvaFtpServer::processAppeProgress(std::string, std::int64_t byteCount)
{
    noteTransfer(byteCount);
}
