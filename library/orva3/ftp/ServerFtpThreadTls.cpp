// Explicit FTPS (RFC 4217): AUTH TLS, PBSZ, PROT, the refusals a server that
// requires TLS makes, and TLS on the data connection after PROT P.
//
// AUTH is refused when anything came behind its line: clear text that
// arrived before the handshake must never pass for what the client sent
// inside TLS. A successful AUTH logs the session out (RFC 2228: the user
// logs in again, now inside TLS) and resets PBSZ and PROT. A handshake that
// fails (garbage, a closed connection, the control time-out) ends this
// session only.
#include "orva3/ftp/ServerFtpThread.h"

#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

const char* const PBSZ_TEXT = "PBSZ=0";
const char* const PROT_TEXT = "Protection level set to ";
const char* const DATA_TLS_FAILED_TEXT =
    "Can't open data connection: TLS failed (it must resume the control connection's TLS session).";

std::string wordOf(const std::string& argument) {
    return UtilityString::toUpper(UtilityString::trim(argument, define::DefineString::TRIM_BOTH));
}

}  // namespace

ServerFtpThread* ServerFtpThread::setTls(std::shared_ptr<const TlsContext> context, bool requireLogin,
                                         bool requireData) {
    tls.offer(std::move(context), requireLogin, requireData);
    return this;
}

void ServerFtpThread::requireProtectedData() { tls.requireData(); }

bool ServerFtpThread::isTlsOffered() const { return tls.isOffered(); }

bool ServerFtpThread::isControlSecured() const { return socket != nullptr && socket->isTls(); }

bool ServerFtpThread::isDataProtected() const { return tls.isDataProtected(); }

int ServerFtpThread::responseAuth(std::string argument) {
    const std::string mechanism = wordOf(argument);
    if (mechanism != "TLS" && mechanism != "SSL") {
        return reply(DefineFtp::CODE_504, standardText(DefineFtp::CODE_504));
    }
    if (isControlSecured() || requestReceiver.hasPendingBytes()) {
        return reply(DefineFtp::CODE_503, standardText(DefineFtp::CODE_503));
    }
    const std::string sessionContext = TlsConnection::newSessionContext();
    if (sessionContext.empty()) return reply(DefineFtp::CODE_431, standardText(DefineFtp::CODE_431));
    ResponseFtp accepted;
    accepted.setCode(DefineFtp::CODE_234);
    accepted.setText(standardText(DefineFtp::CODE_234));
    // A 234 that did not go out: the client does not begin a handshake.
    if (!sendReply(&accepted)) return DefineFtp::CODE_234;

    std::string reason;
    if (socket == nullptr ||
        !socket->startTls(tls.getContext(), sessionContext, TlsConnection::Role::CONTROL, timeout, reason)) {
        processTlsFailed(DefineFtp::COMMAND_AUTH, reason);
        // The connection is neither clear nor TLS any more: the session ends
        // at its next receive.
        closeSockets();
        return DefineFtp::CODE_234;
    }
    tls.begin(sessionContext);
    loggedIn = false;
    setUser(std::string());
    return DefineFtp::CODE_234;
}

int ServerFtpThread::responsePbsz(std::string argument) {
    if (!isControlSecured()) return reply(DefineFtp::CODE_503, standardText(DefineFtp::CODE_503));
    const std::string size = UtilityString::trim(argument, define::DefineString::TRIM_BOTH);
    bool digits = !size.empty();
    for (char byte : size) digits = digits && UtilityNumber::isDigit(byte);
    if (!digits) return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    // TLS protects its own records: the buffer size is always 0.
    tls.setProtectionBuffer();
    return reply(DefineFtp::CODE_200, PBSZ_TEXT);
}

int ServerFtpThread::responseProt(std::string argument) {
    if (!isControlSecured() || !tls.hasProtectionBuffer()) {
        return reply(DefineFtp::CODE_503, standardText(DefineFtp::CODE_503));
    }
    const std::string level = wordOf(argument);
    if (level == "P" || level == "C") {
        tls.setDataProtected(level == "P");
        return reply(DefineFtp::CODE_200, PROT_TEXT + level + ".");
    }
    if (level == "S" || level == "E") return reply(DefineFtp::CODE_536, standardText(DefineFtp::CODE_536));
    return reply(DefineFtp::CODE_504, standardText(DefineFtp::CODE_504));
}

bool ServerFtpThread::startImplicitTls() {
    std::string reason = "TLS is not offered";
    const std::string sessionContext = tls.isOffered() ? TlsConnection::newSessionContext() : std::string();
    if (socket == nullptr || sessionContext.empty() ||
        !socket->startTls(tls.getContext(), sessionContext, TlsConnection::Role::CONTROL, timeout, reason)) {
        processTlsFailed("CONNECT", reason);
        return false;
    }
    // What AUTH TLS, PBSZ 0 and PROT P would have made of the session:
    // a client of this port expects its data protected unless it says PROT C.
    tls.begin(sessionContext);
    tls.setProtectionBuffer();
    tls.setDataProtected(true);
    processImplicitTls();
    return true;
}

bool ServerFtpThread::secureDataConnection(const std::string& command) {
    if (!tls.isDataProtected() || dataSocket == nullptr) return true;
    std::string reason = TlsConnection::INTERRUPTED;
    // The control connection is watched while the client's handshake is
    // awaited, as a transfer's wait does: a line there (an ABOR) aborts it.
    if (tls.isOffered() && dataSocket->startTls(tls.getContext(), tls.getSessionContext(),
                                                TlsConnection::Role::DATA, clientWaitLimit(), reason, &controlWatch)) {
        return true;
    }
    processTlsFailed(command, reason);
    closeDataSocket(false);
    if (reason != TlsConnection::INTERRUPTED) {
        reply(DefineFtp::CODE_425, DATA_TLS_FAILED_TEXT);
        return false;
    }
    // The line is the client's abort of the transfer: 426, then 226 for it.
    reply(DefineFtp::CODE_426, standardText(DefineFtp::CODE_426));
    replyAbortLine();
    return false;
}

}  // namespace orva3::net
