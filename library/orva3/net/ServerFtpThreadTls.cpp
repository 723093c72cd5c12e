// Explicit FTPS (RFC 4217): AUTH TLS, PBSZ, PROT, the refusals a server that
// requires TLS makes, and TLS on the data connection after PROT P.
//
// AUTH is refused when anything came behind its line: clear text that
// arrived before the handshake must never pass for what the client sent
// inside TLS. A successful AUTH logs the session out (RFC 2228: the user
// logs in again, now inside TLS) and resets PBSZ and PROT. A handshake that
// fails (garbage, a closed connection, the control time-out) ends this
// session only.
#include "orva3/net/ServerFtpThread.h"

#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

constexpr int CODE_234 = 234;
constexpr int CODE_521 = 521;
constexpr int CODE_536 = 536;
constexpr int CODE_431 = 431;

const char* const AUTH_TEXT = "AUTH command ok; starting TLS connection.";
const char* const NO_CONTEXT_TEXT = "Need some unavailable resource to process security.";
const char* const LOGIN_NEEDS_TLS_TEXT = "Login refused: this server requires TLS (use AUTH TLS first).";
const char* const DATA_NEEDS_TLS_TEXT = "Data connection refused: this server requires PROT P.";
const char* const PBSZ_TEXT = "PBSZ=0";
const char* const PROT_TEXT = "Protection level set to ";
const char* const PROT_UNSUPPORTED_TEXT = "Requested PROT level not supported by mechanism.";
const char* const DATA_TLS_FAILED_TEXT =
    "Can't open data connection: TLS failed (it must resume the control connection's TLS session).";

// The commands that open a data connection.
bool usesDataConnection(const std::string& command) {
    return command == DefineFtp::COMMAND_RETR || command == DefineFtp::COMMAND_STOR ||
           command == DefineFtp::COMMAND_APPE || command == DefineFtp::COMMAND_LIST ||
           command == DefineFtp::COMMAND_NLST || command == DefineFtp::COMMAND_MLSD;
}

std::string wordOf(const std::string& argument) {
    return UtilityString::toUpper(UtilityString::trim(argument, define::DefineString::TRIM_BOTH));
}

}  // namespace

ServerFtpThread* ServerFtpThread::setTls(std::shared_ptr<const TlsContext> context, bool requireLogin,
                                         bool requireData) {
    tlsContext = context && context->isLoaded() ? std::move(context) : nullptr;
    tlsRequiredForLogin = requireLogin;
    tlsRequiredForData = requireData;
    return this;
}

bool ServerFtpThread::isTlsOffered() const { return tlsContext != nullptr; }

bool ServerFtpThread::isControlSecured() const { return socket != nullptr && socket->isTls(); }

bool ServerFtpThread::isDataProtected() const { return dataProtected; }

void ServerFtpThread::addFeatures(std::vector<std::string>& features) const {
    if (!isTlsOffered()) return;
    features.push_back("AUTH TLS");
    features.push_back("PBSZ");
    features.push_back("PROT");
}

bool ServerFtpThread::refuseWithoutTls(const std::string& command) {
    if (!isTlsOffered()) return false;
    if (tlsRequiredForLogin && !isControlSecured() &&
        (command == DefineFtp::COMMAND_USER || command == DefineFtp::COMMAND_PASS)) {
        processTlsRefused(command, DefineFtp::CODE_530);
        reply(DefineFtp::CODE_530, LOGIN_NEEDS_TLS_TEXT);
        return true;
    }
    // Not logged in, the command's own 530 comes first.
    if (tlsRequiredForData && loggedIn && !dataProtected && usesDataConnection(command)) {
        processTlsRefused(command, CODE_521);
        reply(CODE_521, DATA_NEEDS_TLS_TEXT);
        return true;
    }
    return false;
}

int ServerFtpThread::responseAuth(std::string argument) {
    const std::string mechanism = wordOf(argument);
    if (mechanism != "TLS" && mechanism != "SSL") {
        return reply(DefineFtp::CODE_504, standardText(DefineFtp::CODE_504));
    }
    if (isControlSecured() || requestReceiver.hasPendingBytes()) {
        return reply(DefineFtp::CODE_503, standardText(DefineFtp::CODE_503));
    }
    const std::string sessionContext = TlsConnection::newSessionContext();
    if (sessionContext.empty()) return reply(CODE_431, NO_CONTEXT_TEXT);
    ResponseFtp accepted;
    accepted.setCode(CODE_234);
    accepted.setText(AUTH_TEXT);
    // A 234 that did not go out: the client does not begin a handshake.
    if (!sendReply(&accepted)) return CODE_234;

    std::string reason;
    if (socket == nullptr ||
        !socket->startTls(*tlsContext, sessionContext, TlsConnection::Role::CONTROL, timeout, reason)) {
        processTlsFailed(DefineFtp::COMMAND_AUTH, reason);
        // The connection is neither clear nor TLS any more: the session ends
        // at its next receive.
        closeSockets();
        return CODE_234;
    }
    tlsSessionContext = sessionContext;
    loggedIn = false;
    EnterCriticalSection(&dataLock);
    user.clear();
    LeaveCriticalSection(&dataLock);
    protectionBufferSet = false;
    dataProtected = false;
    return CODE_234;
}

int ServerFtpThread::responsePbsz(std::string argument) {
    if (!isControlSecured()) return reply(DefineFtp::CODE_503, standardText(DefineFtp::CODE_503));
    const std::string size = UtilityString::trim(argument, define::DefineString::TRIM_BOTH);
    bool digits = !size.empty();
    for (char byte : size) digits = digits && UtilityNumber::isDigit(byte);
    if (!digits) return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    // TLS protects its own records: the buffer size is always 0.
    protectionBufferSet = true;
    return reply(DefineFtp::CODE_200, PBSZ_TEXT);
}

int ServerFtpThread::responseProt(std::string argument) {
    if (!isControlSecured() || !protectionBufferSet) {
        return reply(DefineFtp::CODE_503, standardText(DefineFtp::CODE_503));
    }
    const std::string level = wordOf(argument);
    if (level == "P" || level == "C") {
        dataProtected = level == "P";
        return reply(DefineFtp::CODE_200, PROT_TEXT + level + ".");
    }
    if (level == "S" || level == "E") return reply(CODE_536, PROT_UNSUPPORTED_TEXT);
    return reply(DefineFtp::CODE_504, standardText(DefineFtp::CODE_504));
}

bool ServerFtpThread::secureDataConnection(const std::string& command) {
    if (!dataProtected || dataSocket == nullptr) return true;
    std::string reason;
    if (tlsContext != nullptr && dataSocket->startTls(*tlsContext, tlsSessionContext, TlsConnection::Role::DATA,
                                                      clientWaitLimit(), reason)) {
        return true;
    }
    processTlsFailed(command, reason);
    reply(DefineFtp::CODE_425, DATA_TLS_FAILED_TEXT);
    closeDataSocket(false);
    return false;
}

}  // namespace orva3::net
