#include "orva3/ftp/ServerFtpThread.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <win32/codepage.h>
#include <win32/names.h>
#include <win32/thread.h>

#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/storage/LocalStorage.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

// One banner line padded with blanks to 70 characters, with its CR LF.
std::string bannerLine(const std::string& content) {
    std::string line = content;
    if (line.size() < 70) line.append(70 - line.size(), ' ');
    return line + "\r\n";
}

}  // namespace

const char* const ServerFtpThread::GOODBYE_TEXT =
    "Thank you, used ORVA Ftp Server.\r\nSo long, Good-by!.\r\n";

const std::string& ServerFtpThread::getBanner() {
    static const std::string banner = [] {
        const std::string frame = "//" + std::string(68, '-');
        return bannerLine(frame) + bannerLine("/**") +
               bannerLine(" *    Ftp Server created by Tessaly.") + bannerLine(" *") +
               bannerLine(" */") + bannerLine(frame);
    }();
    return banner;
}

ServerFtpThread::ServerFtpThread(SocketTcp* socket, std::string rootDir)
    : session::SessionEngine(socket, "ftp", session::SessionEngine::Wake::PROTOCOLS),
      requestReceiver(socket),
      responseSender(socket),
      controlWatch(requestReceiver),
      dataSocket(nullptr),
      passiveListener(nullptr),
      passiveFamily(AF_UNSPEC),
      passiveRangeFirst(0),
      passiveRangeLast(0),
      passivePort(0),
      transferType(DefineFtp::TYPE_ASCII),
      dataTimeout(DEFAULT_DATA_TIMEOUT),
      utf8Names(false),
      userWithoutSystemForm(false),
      socketsClosed(false),
      sessionReleased(false) {
    // Until a login gives the account's home, the root's own files.
    files_.setStorage(std::make_unique<storage::LocalStorage>(rootDir));
    InitializeCriticalSection(&dataLock);
    // No wake socket: requestEnd reaches the wait for the next line (and
    // every wait of a command, which all watch the control connection) by
    // shutting the connection's receiving side down, and a descriptor a
    // session holds while idle is one fewer session the process can hold.
    if (socket != nullptr) {
        // A client's ABOR comes as urgent data; kept in line, its last byte
        // stays in the command line instead of being taken out of the stream.
        int on = 1;
        setsockopt(socket->getConnection(), SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on),
                   static_cast<int>(sizeof on));
        // Every reply goes out whole in one send; holding a small one back
        // until the last is acknowledged only waits for the client's delayed
        // acknowledgement (the 226 behind a 150, tens of milliseconds).
        setsockopt(socket->getConnection(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                   static_cast<int>(sizeof on));
    }
}

ServerFtpThread::~ServerFtpThread() {
    // The session thread has ended; its helpers are ours to release before
    // the members they run on go.
    stopIoThreads();
    if (dataSocket != nullptr) {
        dataSocket->close();
        delete dataSocket;
        dataSocket = nullptr;
    }
    if (passiveListener != nullptr) {
        passiveListener->close();
        delete passiveListener;
        passiveListener = nullptr;
    }
    DeleteCriticalSection(&dataLock);
}

ServerFtpThread* ServerFtpThread::setDataTimeout(int milliseconds) {
    dataTimeout = milliseconds;
    return this;
}

int ServerFtpThread::getDataTimeout() const { return dataTimeout; }

ServerFtpThread* ServerFtpThread::setNetwork(SessionNetwork value) {
    network_ = std::move(value);
    return this;
}

const SessionNetwork& ServerFtpThread::getNetwork() const { return network_; }

RequestReceiver* ServerFtpThread::getRequestReceiver() { return &requestReceiver; }

ResponseSender* ServerFtpThread::getResponseSender() { return &responseSender; }

void ServerFtpThread::closeSockets() {
    socketsClosed = true;
    // Under the lock: releaseSockets may be closing the descriptors on the
    // session thread, and a number once closed may already be another's.
    EnterCriticalSection(&dataLock);
    SocketServerThread::closeSockets();
    if (dataSocket != nullptr) {
        dataSocket->shutdown(Socket::SHUTDOWN_BOTH);
        dataSocket->shutdownListener();
    }
    if (passiveListener != nullptr) passiveListener->shutdownListener();
    LeaveCriticalSection(&dataLock);
}

void ServerFtpThread::releaseSockets() {
    // Every helper thread has returned (stopIoThreads joins any still
    // held), so nothing reads these sockets any more: close them now rather
    // than when the server prunes the session, which may be long after.
    stopIoThreads();
    // Under the lock, with the mark that tells requestEnd: it may be
    // shutting the connection down from another thread, and a number once
    // closed may already be another's.
    EnterCriticalSection(&dataLock);
    if (socket != nullptr) socket->close();
    sessionReleased = true;
    LeaveCriticalSection(&dataLock);
    replaceDataSocket(nullptr);
    closePassiveListener();
}

bool ServerFtpThread::requestEnd() {
    EnterCriticalSection(&dataLock);
    const bool reachable = !sessionReleased && !socketsClosed;
    if (reachable) requestReceiver.requestEnd();
    LeaveCriticalSection(&dataLock);
    return reachable;
}

void ServerFtpThread::processTransferCompleted(std::string, std::string, std::int64_t) {}

void ServerFtpThread::processEndRequested() {
    reply(DefineFtp::CODE_421, standardText(DefineFtp::CODE_421));
}

void ServerFtpThread::useUtf8Names(bool on) {
    utf8Names = on;
    // A Shift_JIS session cannot be shown a folder whose path has no form
    // in it: the session starts again from the root.
    std::string shown;
    if (!on && !sessionText(files_.storage().currentFolder(), shown)) files_.storage().changeFolder("/");
}

bool ServerFtpThread::isUtf8Names() const { return utf8Names; }

namespace {

bool isAscii(const std::string& text) {
    for (char byte : text) {
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    }
    return true;
}

}  // namespace

const std::string& ServerFtpThread::storagePath(const std::string& path, std::string& holder) const {
    if (utf8Names || isAscii(path)) return path;
    if (!win32::cp932::toUtf8(path, holder)) holder.clear();
    return holder;
}

bool ServerFtpThread::sessionText(const std::string& storageText, std::string& out) const {
    if (utf8Names || isAscii(storageText)) {
        out = storageText;
        return true;
    }
    return win32::cp932::fromUtf8Reversible(storageText, out);
}

storage::Storage& ServerFtpThread::getStorage() { return files_.storage(); }

void ServerFtpThread::setStorage(std::unique_ptr<storage::Storage> value) { files_.setStorage(std::move(value)); }

int ServerFtpThread::run() {
    useUtf8Names(network_.utf8Names);
    // Behind a balancer its header comes first and names the client whom
    // every record and check below is about.
    // On the implicit FTPS port not a byte goes out in clear: the greeting
    // follows the handshake. Over the limit no 421 could be read without
    // TLS, and a handshake would only cost the server: the connection is
    // closed before it.
    const bool settled = settleClientAddress();
    if (settled && network_.implicitTls && overLimit) processClosedOverLimit();
    if (!settled || (network_.implicitTls && (overLimit || !refuseLateHeader() || !startImplicitTls()))) {
        if (socket != nullptr) socket->shutdown(Socket::SHUTDOWN_BOTH);
        releaseSockets();
        announceEnd();
        return 0;
    }
    responseConnect();
    if (overLimit || greetingRefused || !refuseLateHeader()) {
        if (socket != nullptr) socket->shutdown(Socket::SHUTDOWN_BOTH);
        releaseSockets();
        announceEnd();
        return 0;
    }
    for (;;) {
        // A session ended from outside runs none of the lines it has yet.
        if (requestReceiver.isEndRequested()) break;
        RequestMessage* received = receiveRequest();
        // A session that was cut (time-out, stop, forced disconnect) runs
        // none of the commands still waiting in its connection.
        if (received == nullptr || socketsClosed || requestReceiver.isEndRequested()) break;
        RequestFtp* request = static_cast<RequestFtp*>(received);
        // Each command asks the storage afresh: what it learnt serving the
        // one before may have changed since.
        files_.endRequest();
        const std::string asReceived = request->getCommand();
        const std::string argument = request->getArgument();
        const std::string command = UtilityString::toUpper(asReceived);
        // A restart offset holds for the one command after its REST,
        // whatever that command is.
        restart.offset = restart.pending;
        restart.pending = 0;

        const int hook = processReceive(asReceived, argument);
        if (hook == -1) break;
        if (hook != 0) continue;

        // The command works on the session's names (the storage on the
        // disk's, whatever the session speaks).
        win32::ScopedNameEncoding names(utf8Names ? win32::NameEncoding::Utf8 : win32::NameEncoding::ShiftJis);
        if (!dispatch(command, argument)) break;
    }
    // Told why, while the control connection still works.
    if (requestReceiver.isEndRequested() && !socketsClosed) processEndRequested();
    if (socket != nullptr) {
        socket->shutdown(Socket::SHUTDOWN_SEND);
        socket->shutdown(Socket::SHUTDOWN_BOTH);
    }
    releaseSockets();
    announceEnd();
    return 0;
}

bool ServerFtpThread::parsePortArgument(const std::string& argument, std::string& host,
                                        int& port) {
    int numbers[6];
    std::size_t at = 0;
    for (int index = 0; index < 6; ++index) {
        if (index > 0) {
            if (at >= argument.size() || argument[at] != ',') return false;
            ++at;
        }
        while (at < argument.size() && (argument[at] == ' ' || argument[at] == '\t')) ++at;
        int value = 0;
        int digits = 0;
        while (at < argument.size() && UtilityNumber::isDigit(argument[at])) {
            value = value * 10 + (argument[at] - '0');
            ++at;
            if (++digits > 3) return false;
        }
        if (digits == 0 || value > 255) return false;
        numbers[index] = value;
    }
    if (at != argument.size()) return false;
    host = UtilityNumber::intToString(numbers[0], 0) + "." +
           UtilityNumber::intToString(numbers[1], 0) + "." +
           UtilityNumber::intToString(numbers[2], 0) + "." +
           UtilityNumber::intToString(numbers[3], 0);
    port = numbers[4] * 256 + numbers[5];
    return true;
}

int ServerFtpThread::responseConnect() {
    if (overLimit) {
        return reply(DefineFtp::CODE_421, standardText(DefineFtp::CODE_421));
    }
    return reply(DefineFtp::CODE_220, getBanner() + standardText(DefineFtp::CODE_220));
}

int ServerFtpThread::processReceive(std::string, std::string) { return 0; }

int ServerFtpThread::processSend(int, const std::string&) { return 0; }

void ServerFtpThread::processStorProgress(std::string, std::int64_t) {}

void ServerFtpThread::processRetrProgress(std::string, std::int64_t) {}

void ServerFtpThread::processAppeProgress(std::string, std::int64_t) {}

void ServerFtpThread::processDataConnectTimeout(std::string, std::string, std::int64_t) {}

void ServerFtpThread::processTransferFailed(std::string, std::string, std::int64_t) {}

void ServerFtpThread::processTransferFailure(std::string, TransferFailure, std::int64_t) {}

void ServerFtpThread::processTransferEnded(std::string, std::string, std::string, std::int64_t, bool,
                                           std::uint64_t) {}

void ServerFtpThread::processRestart(std::string, std::string, std::int64_t) {}

void ServerFtpThread::processTlsFailed(std::string, std::string) {}

void ServerFtpThread::processNameRefused(std::string, std::string, int) {}

void ServerFtpThread::processTlsRefused(std::string, int) {}

void ServerFtpThread::processImplicitTls() {}

void ServerFtpThread::processClosedOverLimit() {}

bool ServerFtpThread::sendReply(ResponseFtp* response) {
    int hook = 0;
    if (response != nullptr) {
        hook = processSend(response->getCode(), response->getText());
        // Their records are held with the reply's and go out before it.
        if (!response->isPreliminary()) followReply(response->getCode());
    }
    if (hook != 0) return false;
    return sendResponse(response);
}

void ServerFtpThread::followReply(int code) {
    // By index: a follower's work may make one of its own.
    for (std::size_t index = replyFollowers.size(); index-- > 0;) {
        ReplyFollower* follower = replyFollowers[index];
        if (follower->done) continue;
        follower->done = true;
        follower->work(code);
    }
}

ServerFtpThread::ReplyFollower::ReplyFollower(ServerFtpThread& session, std::function<void(int)> work,
                                              bool atEnd)
    : session(session), work(std::move(work)), atEnd(atEnd), done(false) {
    session.replyFollowers.push_back(this);
}

ServerFtpThread::ReplyFollower::~ReplyFollower() {
    auto& followers = session.replyFollowers;
    followers.erase(std::find(followers.begin(), followers.end(), this));
    if (!done && atEnd) work(0);
}

int ServerFtpThread::reply(int code, const std::string& text) {
    ResponseFtp response;
    response.setCode(code);
    response.setText(text);
    sendReply(&response);
    return code;
}

std::string ServerFtpThread::standardText(int code) { return DefineFtp::getResponseMessage(code); }

bool ServerFtpThread::isRunning() { return !isEnded() && getExitCode() == STILL_ACTIVE; }

std::string ServerFtpThread::listenerName() const { return network_.implicitTls ? "ftps-implicit" : "ftp"; }

void ServerFtpThread::disconnect() { closeSockets(); }

int ServerFtpThread::getTransferType() const { return transferType; }

int ServerFtpThread::getDataMode() const { return dataChoice.mode; }

std::string ServerFtpThread::getDataHost() const { return dataChoice.host; }

int ServerFtpThread::getDataPort() const { return dataChoice.port; }

std::string ServerFtpThread::getRenameFrom() const { return renameFrom; }


}  // namespace orva3::net
