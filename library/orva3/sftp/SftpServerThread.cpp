// The session's life: the client's address (behind a balancer, the one its
// PROXY header names), the key exchange, the login, the SFTP channel, then
// one request after another until the client leaves, goes quiet for the
// time-out, or its end is asked for.
#include "orva3/sftp/SftpServerThread.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <win32/thread.h>
#include <win32/time.h>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/log/Logger.h"
#include "orva3/net/ProxyHeaderReader.h"
#include "orva3/sftp/SftpRequestReader.h"
#include "orva3/sftp/SftpWire.h"

namespace orva3::sftp {

using orva3::lib::WinSock;

const char* const SftpServerThread::LISTENER = "sftp";

namespace {

// What the session's end tells a client that is still there.
const char* const GOODBYE = "Session ended";
// How long a client whose channel ended may take to close its connection.
constexpr int LONGEST_GOODBYE = 30000;

}  // namespace

SftpServerThread::SftpServerThread(net::SocketTcp* connection, std::shared_ptr<const SshListener> listener)
    : session::SessionEngine(connection, "sftp"), listener_(std::move(listener))
{
    // Taken now: once the connection has been shut down the system may no
    // longer name its peer.
    if (connection != nullptr) setPeer(connection->getPeerAddress(), connection->getPeerPort());
}

SftpServerThread::~SftpServerThread()
{
    // Handles before the storage they came from, libssh's SFTP session
    // before its SSH session.
    handles_.takeAll();
    if (sftp_ != nullptr) sftp_server_free(sftp_);
    connection_.reset();
}

std::string SftpServerThread::listenerName() const { return LISTENER; }


void SftpServerThread::beginSession(std::unique_ptr<storage::Storage> storage, session::SessionPolicy policy,
                                    std::string owner)
{
    beginFiles(std::move(storage), std::move(policy));
    owner_ = owner.empty() ? std::string("user") : std::move(owner);
    // The login has entered its folder by now.
    startFolder_ = files_.storage().currentFolder();
}

void SftpServerThread::beginAway(std::string reason)
{
    awayReason_ = reason.empty() ? std::string("Failure") : std::move(reason);
}

int SftpServerThread::run()
{
    if (settleClientAddress() && processConnect() && openConnection()) serve();
    endTransfers();
    processEnded();
    if (connection_ != nullptr && clientEnded_) {
        // The client closed its channel: it is answered as an SSH server
        // answers the end of a subsystem, and leaves on its own.
        connection_->closeChannel();
        connection_->awaitClientEnd(timeout < 0 || timeout > LONGEST_GOODBYE ? LONGEST_GOODBYE : timeout);
    } else if (connection_ != nullptr) {
        connection_->disconnect(endRequested_.load() ? processEndRequested() : std::string(GOODBYE));
    }
    announceEnd();
    return 0;
}

bool SftpServerThread::settleClientAddress()
{
    if (socket == nullptr) return false;
    const std::string peer = socket->getPeerAddress();
    const int peerPort = socket->getPeerPort();
    if (!network_.isTrustedProxy(peer)) return processClientAddress(peer, peerPort, false);
    // An SSH client speaks first: the balancer's header, when it sends
    // one, comes before the client's version line.
    const SOCKET connection = socket->getConnection();
    // The header's own deadline, not the session's time-out: a balancer's
    // header is there at once, and one that never ends must not hold this
    // thread (and a place under the session limit) for long.
    const int ownLimit = network_.proxy->headerLimit();
    const int limit = timeout >= 0 && timeout < ownLimit ? timeout : ownLimit;
    const net::ProxyHeaderReader::Result result =
        net::ProxyHeaderReader::read(connection, true, limit, [this, connection](int milliseconds) {
            return WinSock::waitReadable(connection, wake_, milliseconds) == 1;
        });
    using Outcome = net::ProxyHeaderReader::Outcome;
    switch (result.outcome) {
    case Outcome::TAKEN:
        if (result.header.local) return processClientAddress(peer, peerPort, false);
        socket->setPeer(result.header.address, result.header.port);
        setPeer(result.header.address, result.header.port);
        return processClientAddress(result.header.address, result.header.port, true);
    case Outcome::NONE:
        if (!network_.proxy->isRequired()) return processClientAddress(peer, peerPort, false);
        processProxyRefused(peer, peerPort, net::ProxyHeader::Fault::MISSING);
        return false;
    case Outcome::REFUSED:
    case Outcome::TIMED_OUT:
        processProxyRefused(peer, peerPort, result.fault);
        return false;
    case Outcome::ENDED:
        break;
    }
    return false;
}

bool SftpServerThread::openConnection()
{
    if (listener_ == nullptr || socket == nullptr) return false;
    // libssh sends each packet in a send of its own: a window adjust and
    // the answer after it are two, and the system would hold the answer
    // until the client acknowledged the adjust, which a client waiting for
    // that answer does only when its delayed acknowledgement fires (tens
    // of milliseconds). Every answer goes out when written.
    const int noDelay = 1;
    setsockopt(socket->getConnection(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // libssh closes the descriptor it is given: it gets a copy, and the
    // socket keeps its own (whose shutdown reaches both).
    sshDescriptor_ = ::dup(socket->getConnection());
    if (sshDescriptor_ < 0) return false;
    ssh_session session = listener_->accept(sshDescriptor_);
    if (session == nullptr) {
        ::close(sshDescriptor_);
        return false;
    }
    connection_ = std::make_unique<SshConnection>(session, wake_);
    if (connection_->exchangeKeys(timeout) != SshConnection::Outcome::DONE) {
        processKeyExchange(false, connection_->clientVersion(), std::string());
        return false;
    }
    noteConnected();
    processKeyExchange(true, connection_->clientVersion(), connection_->cipher());
    // Whether a step of the set-up went through; a refusal is recorded by
    // refused, a step that ran out of time as a time-out.
    const auto stepDone = [this](SshConnection::Outcome outcome, const auto& refused) {
        if (outcome == SshConnection::Outcome::REFUSED) refused();
        if (outcome == SshConnection::Outcome::TIMED_OUT) processTimedOut();
        return outcome == SshConnection::Outcome::DONE;
    };
    if (!stepDone(connection_->authenticate(*this, listener_->offersPassword(), listener_->offersPublicKey(), timeout),
                  [this] { processAuthenticationRefused(connection_->user()); }))
        return false;
    if (!loggedInFiles_ && awayReason_.empty()) return false;
    if (!stepDone(connection_->openSftp(timeout), [this] { processChannelRefused(connection_->refusedRequest()); }))
        return false;
    sftp_ = sftp_server_new(connection_->session(), connection_->channel());
    if (sftp_ == nullptr) return false;
    std::uint32_t clientVersion = 0;
    const storage::Capabilities can = loggedInFiles_ ? files_.storage().capabilities() : storage::Capabilities();
    if (!SftpWire::exchangeVersions(connection_->channel(), SftpRequest::announced(can), clientVersion))
        return false;
    // libssh's reader and writers follow what the version exchange agreed.
    sftp_->client_version = static_cast<int>(clientVersion);
    sftp_->version = static_cast<int>(SftpWire::VERSION);
    sftp_->server_version = static_cast<int>(SftpWire::VERSION);
    // Logged in and its channel open: it had something to do just now.
    noteActive();
    return true;
}

void SftpServerThread::serve()
{
    ssh_channel channel = connection_->channel();
    const int descriptor = connection_->descriptor();
    // The tick of the first byte since the last request (0: none yet). A
    // client that sends a byte now and then, never a whole request, would
    // meet no idle time-out: the next request must be whole within the
    // time-out of that byte (its length adds a millisecond a byte).
    unsigned long long began = 0;
    input_ = std::make_unique<SftpInput>(channel);
    while (!endRequested_.load()) {
        // What was read ahead comes first: the channel may hold nothing
        // more while it does.
        const int available =
            input_->buffered() > 0 ? static_cast<int>(input_->buffered()) : ssh_channel_poll(channel, 0);
        if (available == SSH_EOF) clientEnded_ = true;
        if (available == SSH_ERROR || available == SSH_EOF) return;
        const unsigned long long now = GetTickCount64();
        if (available == 0) {
            // Nothing read yet: wait for the client, the wake, or the time-out.
            int wait = timeout < 0 ? -1 : timeout;
            if (began != 0 && timeout >= 0) {
                const unsigned long long until = began + static_cast<unsigned long long>(timeout);
                wait = now >= until ? 0 : static_cast<int>(until - now);
            }
            pollfd waits[2] = {{descriptor, POLLIN, 0}, {wake_, POLLIN, 0}};
            const int ready = wait == 0 ? 0 : ::poll(waits, wake_ != INVALID_SOCKET ? 2 : 1, wait);
            if (ready == 0) {
                processTimedOut();
                return;
            }
            if (ready < 0 && errno != EINTR) return;
            if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0) return;
            if (began == 0 && (waits[0].revents & POLLIN) != 0) began = GetTickCount64();
            continue;
        }
        if (began == 0) began = now;
        // Every packet is read here, libssh's reader never: a type or an
        // extension it does not know is answered, not the session's end.
        bool malformed = false;
        const unsigned long long until = timeout < 0 ? 0 : began + static_cast<unsigned long long>(timeout);
        sftp_client_message message = SftpRequestReader::read(sftp_, *input_, malformed, until);
        if (message == nullptr) {
            if (until != 0 && GetTickCount64() >= until && !endRequested_.load()) processTimedOut();
            return;
        }
        began = 0;
        // A request's records (its line, its status, the transfer's end)
        // go to the log in one write just before its answer leaves (see
        // settle), as an FTP command's do: a write for each costs a small
        // file's transfer more than its bytes. The release writes those
        // of a request that ends the session unanswered.
        log::Logger::holdRecords();
        const bool goOn = malformed ? answerMalformed(message) : dispatch(message);
        // The next request asks the storage afresh.
        files_.endRequest();
        log::Logger::releaseRecords();
        sftp_client_message_free(message);
        if (!goOn) return;
    }
}

void SftpServerThread::endTransfers()
{
    // Whatever is still open ends with the session: a transfer that was not
    // closed by its client did not complete.
    for (std::unique_ptr<SftpHandle>& handle : handles_.takeAll())
        if (handle->kind == SftpHandle::Kind::FILE) endTransfer(*handle, false);
}

// --- what the server decides: the engine's own answers -----------------

bool SftpServerThread::processConnect() { return true; }

bool SftpServerThread::processClientAddress(const std::string&, int, bool) { return true; }

void SftpServerThread::processProxyRefused(const std::string&, int, net::ProxyHeader::Fault) {}

void SftpServerThread::processKeyExchange(bool, const std::string&, const std::string&) {}

SshAuthority::Answer SftpServerThread::password(const std::string&, const std::string&) { return Answer::REFUSED; }

bool SftpServerThread::wouldTakeKey(const std::string&, const SshKeys::Facts&) { return false; }

void SftpServerThread::keyRefused(const std::string&, const SshKeys::Facts&) {}

SshAuthority::Answer SftpServerThread::key(const std::string&, const SshKeys::Facts&) { return Answer::REFUSED; }

SshAuthority::Answer SftpServerThread::code(const std::string&, const std::string&) { return Answer::REFUSED; }

void SftpServerThread::processAuthenticationRefused(const std::string&) {}

void SftpServerThread::processChannelRefused(const std::string&) {}

SftpServerThread::Verdict SftpServerThread::processRequest(const SftpRequest&, const std::string&,
                                                           const std::string&, bool, std::size_t)
{
    return {};
}

void SftpServerThread::processStatus(const SftpRequest&, const SftpStatus&) {}

void SftpServerThread::processPolicyRefused(const SftpRequest&, const std::string&, int, const std::string&) {}

void SftpServerThread::processQuotaReached(const SftpRequest&, const std::string&, std::int64_t, bool) {}

void SftpServerThread::processStoreUnavailable(const SftpRequest&, const std::string&, std::int64_t) {}

void SftpServerThread::processNameRefused(const SftpRequest&, const std::string&, int) {}

void SftpServerThread::processChanged(const SftpRequest&, const std::string&, const std::string&) {}

bool SftpServerThread::processUploadAsked(const SftpRequest&, const std::string&, int) { return true; }

void SftpServerThread::processTransferEnded(const Transfer&) {}

std::string SftpServerThread::processEndRequested() { return GOODBYE; }

void SftpServerThread::processTimedOut() {}

void SftpServerThread::processEnded() {}

}  // namespace orva3::sftp
