// The session's life: the client's address (behind a balancer, the one its
// PROXY header names), admission, the connection handed to its own HTTP
// daemon, then one request after another until the client leaves, goes
// quiet for the time-out, or its end is asked for.
#include "orva3/webdav/WebDavServerThread.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include <win32/thread.h>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/log/Logger.h"
#include "orva3/net/ProxyHeaderReader.h"
#include "orva3/webdav/DavConditions.h"
#include "orva3/webdav/DavExchange.h"
#include "orva3/webdav/DavLocks.h"
#include "orva3/webdav/DavPath.h"
#include "orva3/webdav/DavXml.h"

namespace orva3::webdav {

using orva3::lib::WinSock;

const char* const WebDavServerThread::LISTENER = "webdav";

namespace {

// Where an ACME CA looks for an HTTP-01 challenge's answer.
const char* const ACME_CHALLENGE_PREFIX = "/.well-known/acme-challenge/";

// The largest XML body a request may send (PROPFIND, LOCK, PROPPATCH).
constexpr std::size_t MOST_XML = 1024 * 1024;
// Each connection's memory for a request's head and the answer's: the whole
// of it stays resident for as long as the connection is kept (libmicrohttpd
// clears all of it after every request), so it is sized for a head (about
// 28 KB of fields, one up to about 16 KB, more than common servers take;
// a larger head is answered 431) rather than for a body. An upload's body
// comes in parts of up to half of it, which keep a large PUT's pace.
constexpr std::size_t CONNECTION_MEMORY = 32 * 1024;

bool isMethod(const std::string& method, const char* name)
{
    return method == name;
}

bool gathersXml(const std::string& method)
{
    return method == "PROPFIND" || method == "PROPPATCH" || method == "LOCK";
}

}  // namespace

WebDavServerThread::WebDavServerThread(net::SocketTcp* connection, std::shared_ptr<const WebListener> listener)
    : session::SessionEngine(connection, "webdav"), listener_(std::move(listener))
{
    // Taken now: once the connection has been shut down the system may no
    // longer name its peer.
    if (connection != nullptr) setPeer(connection->getPeerAddress(), connection->getPeerPort());
}

WebDavServerThread::~WebDavServerThread()
{
    closeDaemon();
}

std::string WebDavServerThread::listenerName() const { return LISTENER; }



void WebDavServerThread::beginSession(std::unique_ptr<storage::Storage> storage, session::SessionPolicy policy,
                                      std::string holder)
{
    beginFiles(std::move(storage), std::move(policy));
    holder_ = std::move(holder);
}

int WebDavServerThread::run()
{
    if (settleClientAddress() && processConnect() && openDaemon()) serve();
    if (endRequested_.load()) processEndRequested();
    // Requests still open end here (their transfers as failed), and the
    // connection closes.
    closeDaemon();
    processEnded();
    announceEnd();
    return 0;
}

bool WebDavServerThread::settleClientAddress()
{
    if (socket == nullptr) return false;
    const std::string peer = socket->getPeerAddress();
    const int peerPort = socket->getPeerPort();
    if (!network_.isTrustedProxy(peer)) return processClientAddress(peer, peerPort, false);
    // A TLS client speaks first: the balancer's header, when it sends one,
    // comes before the client's hello.
    const SOCKET connection = socket->getConnection();
    const net::ProxyHeaderReader::Result result =
        net::ProxyHeaderReader::read(connection, true, timeout, [this, connection](int milliseconds) {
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

bool WebDavServerThread::openDaemon()
{
    if (listener_ == nullptr || listener_->certificate == nullptr || socket == nullptr) return false;
    const unsigned int seconds = timeout <= 0 ? 0u : static_cast<unsigned int>((timeout + 999) / 1000);
    daemon_ = MHD_start_daemon(
        MHD_USE_TLS | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_EPOLL, 0, nullptr, nullptr, &onRequest, this,
        MHD_OPTION_HTTPS_CERT_CALLBACK, listener_->certificate, MHD_OPTION_NOTIFY_CONNECTION, &onConnection, this,
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, this, MHD_OPTION_UNESCAPE_CALLBACK, &keepEscapes, nullptr,
        MHD_OPTION_CONNECTION_TIMEOUT, seconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, CONNECTION_MEMORY,
        MHD_OPTION_END);
    if (daemon_ == nullptr) return false;
    // libmicrohttpd closes the descriptor it is given: it gets a copy, and
    // the socket keeps its own (whose shutdown reaches both).
    httpDescriptor_ = ::dup(socket->getConnection());
    if (httpDescriptor_ < 0) return false;
    // An answer's head and body go out as they are made: a small file's
    // answer never waits for the client's acknowledgement of its head.
    const int noDelay = 1;
    ::setsockopt(httpDescriptor_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(httpDescriptor_, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        ::close(httpDescriptor_);
        httpDescriptor_ = -1;
        return false;
    }
    const MHD_Result added =
        MHD_add_connection(daemon_, httpDescriptor_, reinterpret_cast<const sockaddr*>(&peer), length);
    // Closed by libmicrohttpd from now on, added or not.
    httpDescriptor_ = -1;
    if (added != MHD_YES) return false;
    noteConnected();
    noteTls();
    noteActive();
    return true;
}

void WebDavServerThread::serve()
{
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    if (info == nullptr) return;
    const int events = info->epoll_fd;
    // A connection comes to send its first request: the clock starts now.
    requestBegan_ = GetTickCount64();
    // Whatever the client sent with its connection is read at once.
    MHD_run(daemon_);
    while (!connectionClosed_ && !endRequested_.load()) {
        MHD_UNSIGNED_LONG_LONG due = 0;
        int wait = -1;
        if (MHD_get_timeout(daemon_, &due) == MHD_YES) wait = static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(due, INT_MAX));
        const int left = requestLeft();
        if (left == 0) break;
        if (left > 0 && (wait < 0 || left < wait)) wait = left;
        // No wait means libmicrohttpd has more to do at once: the next TLS
        // record of an answer for a socket that took the last one whole, or
        // bytes TLS has read already. It runs again straight away; a poll
        // would only return at once, a call per record sent. The end asked
        // for is still seen at every turn, by the loop's own test.
        if (wait != 0) {
            pollfd waits[2] = {{events, POLLIN, 0}, {wake_, POLLIN, 0}};
            const int ready = ::poll(waits, wake_ != INVALID_SOCKET ? 2 : 1, wait);
            if (ready < 0 && errno != EINTR) return;
            if ((waits[1].revents & POLLIN) != 0 && endRequested_.load()) return;
        }
        noteRequestBytes();
        MHD_run(daemon_);
    }
    if (requestLeft() != 0 || connectionClosed_ || endRequested_.load()) return;
    // HTTP's 408 can be queued only from a request's own call, which a
    // head still coming never made: the connection closes, as at the idle
    // time-out, and the request (a PUT's upload cut) ends with it.
    processTimedOut();
}

int WebDavServerThread::requestLeft() const
{
    if (requestBegan_ == 0 || answering_ || timeout <= 0) return -1;
    const ULONGLONG end = requestBegan_ + static_cast<ULONGLONG>(timeout) + requestBodyBytes_ + requestServerTime_;
    const ULONGLONG now = GetTickCount64();
    return now >= end ? 0 : static_cast<int>(std::min<ULONGLONG>(end - now, INT_MAX));
}

void WebDavServerThread::noteRequestBytes()
{
    if (requestBegan_ != 0 || answering_ || socket == nullptr) return;
    // Looked at before libmicrohttpd reads them: bytes waiting now are the
    // next request's first.
    pollfd waiting = {static_cast<int>(socket->getConnection()), POLLIN, 0};
    if (::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0) requestBegan_ = GetTickCount64();
}

void WebDavServerThread::closeDaemon()
{
    if (daemon_ == nullptr) return;
    MHD_Daemon* daemon = daemon_;
    MHD_stop_daemon(daemon);
    daemon_ = nullptr;
    // Records a request still held (its client gone) are written now.
    log::Logger::releaseRecords();
}

// --- libmicrohttpd's callbacks ---------------------------------------------

std::size_t WebDavServerThread::keepEscapes(void*, MHD_Connection*, char* text)
{
    // The path is decoded at the edge, by DavPath, which refuses what must
    // not reach the storage: libmicrohttpd leaves it as it came.
    return std::char_traits<char>::length(text);
}

void WebDavServerThread::onConnection(void* cls, MHD_Connection* connection, void** socketContext,
                                      MHD_ConnectionNotificationCode code)
{
    auto* self = static_cast<WebDavServerThread*>(cls);
    if (self->listener_ != nullptr && self->listener_->connectionNotified != nullptr)
        self->listener_->connectionNotified(connection, socketContext, code);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) self->connectionClosed_ = true;
}

MHD_Result WebDavServerThread::onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                         const char*, const char* uploadData, std::size_t* uploadSize, void** state)
{
    auto* self = static_cast<WebDavServerThread*>(cls);
    if (*state == nullptr) {
        if (self->requestBegan_ == 0) self->requestBegan_ = GetTickCount64();
        return self->begin(connection, url != nullptr ? url : "", method, state);
    }
    // The last call (no bytes): the request is whole, its answer follows.
    if (*uploadSize == 0) self->answering_ = true;
    const std::size_t offered = *uploadSize;
    const ULONGLONG started = GetTickCount64();
    const MHD_Result result = self->body(*static_cast<DavExchange*>(*state), uploadData, uploadSize);
    self->requestBodyBytes_ += offered - *uploadSize;
    self->requestServerTime_ += GetTickCount64() - started;
    return result;
}

void WebDavServerThread::onCompleted(void* cls, MHD_Connection*, void** state, MHD_RequestTerminationCode code)
{
    auto* self = static_cast<WebDavServerThread*>(cls);
    std::unique_ptr<DavExchange> exchange(static_cast<DavExchange*>(*state));
    *state = nullptr;
    // The next request's clock starts at its first byte.
    self->requestBegan_ = 0;
    self->requestBodyBytes_ = 0;
    self->requestServerTime_ = 0;
    self->answering_ = false;
    if (exchange == nullptr) return;
    if (code == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED) self->processTimedOut();
    // A PUT whose body never ended did not complete; its part stays.
    if (exchange->writer != nullptr) {
        exchange->transfer.completed = false;
        exchange->writer.reset();
        session::UploadLoop::settle(exchange->upload.get());
        exchange->transfer.milliseconds = GetTickCount64() - exchange->started;
        self->processTransferEnded(exchange->transfer);
        self->noteTransferEnded();
    }
    if (exchange->download != nullptr && !exchange->download->ended) {
        DavDownload& download = *exchange->download;
        download.ended = true;
        download.transfer.bytes = download.sent;
        download.transfer.completed =
            code == MHD_REQUEST_TERMINATED_COMPLETED_OK && download.sent == download.length;
        download.transfer.milliseconds = GetTickCount64() - download.started;
        download.reader.reset();
        self->processTransferEnded(download.transfer);
        self->noteTransferEnded();
    }
    // A zip cut short: the file it was sending did not complete.
    if (exchange->zip != nullptr) self->endZipFile(*exchange->zip, false);
    // The next request asks the storage afresh.
    self->files_.endRequest();
    self->noteServing(false);
    self->noteActive();
    log::Logger::releaseRecords();
}

ssize_t WebDavServerThread::readDownload(void* cls, std::uint64_t position, char* buffer, std::size_t most)
{
    DavDownload& download = **static_cast<std::shared_ptr<DavDownload>*>(cls);
    if (download.reader == nullptr) return MHD_CONTENT_READER_END_WITH_ERROR;
    const std::int64_t left = download.length - static_cast<std::int64_t>(position);
    if (left <= 0) return MHD_CONTENT_READER_END_OF_STREAM;
    std::int64_t length = std::min<std::int64_t>(static_cast<std::int64_t>(most), left);
    if (download.pace != nullptr) {
        if (!download.session->awaitPace(*download.pace)) return MHD_CONTENT_READER_END_WITH_ERROR;
        length = std::min(length, download.pace->allowance());
    }
    const int count = download.reader->readAt(download.first + static_cast<std::int64_t>(position), buffer,
                                              static_cast<int>(std::min<std::int64_t>(length, INT_MAX)));
    if (count <= 0) {
        download.transfer.fault = download.reader->fault();
        download.transfer.error = download.reader->error();
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    download.sent = static_cast<std::int64_t>(position) + count;
    if (download.pace != nullptr) download.pace->take(count);
    download.session->noteTransfer(download.sent);
    return count;
}

void WebDavServerThread::freeDownload(void* cls)
{
    delete static_cast<std::shared_ptr<DavDownload>*>(cls);
}

// --- one request -------------------------------------------------------------

MHD_Result WebDavServerThread::begin(MHD_Connection* connection, const std::string& url, const std::string& method,
                                     void** state)
{
    auto exchange = std::make_unique<DavExchange>();
    exchange->connection = connection;
    exchange->method = method;
    exchange->url = url;
    DavExchange& current = *exchange;
    *state = exchange.release();
    // A request's records go to the log in one write just before its
    // answer leaves (see answerResponse), as an FTP command's do.
    log::Logger::holdRecords();
    noteServing(true);
    noteActive();
    noteCommand(method);
    processReceived(method, url);
    // Answered on its last call, once its body (if any) is in: an answer
    // queued on the first call would close a kept connection. A PUT is
    // asked everything first, so that a refused one never sends its body.
    if (!isMethod(method, "PUT")) return MHD_YES;
    if (!prepare(current)) return closing_ ? MHD_NO : MHD_YES;
    startPut(current);
    return MHD_YES;
}

bool WebDavServerThread::prepare(DavExchange& exchange)
{
    exchange.prepared = true;
    exchange.prefix = listener_->prefix;
    if (exchange.url.rfind(ACME_CHALLENGE_PREFIX, 0) == 0) {
        handleAcmeChallenge(exchange);
        return false;
    }
    if (isClientUrl(exchange.url)) {
        exchange.client = true;
        if (!prepareClient(exchange)) return false;
    } else if (isShareUrl(exchange.url)) {
        exchange.client = true;
        if (!prepareShare(exchange)) return false;
    } else if (isMethod(exchange.method, "OPTIONS") && (exchange.url == "/" || exchange.url == "*")) {
        // Office and Windows ask the server's root what it speaks before
        // they log in to a folder below it: the answer names no file.
        handleOptions(exchange);
        return false;
    } else {
        if (!authenticated(exchange)) {
            if (!exchange.answered) closing_ = true;
            return false;
        }
        const std::string& url = exchange.url;
        if (!DavPath::fromUrl(url, listener_->prefix, exchange.path)) {
            // Outside the prefix nothing is served; inside it, a URL that
            // cannot be a path is the client's fault.
            const bool inside = url.rfind(listener_->prefix, 0) == 0;
            answer(exchange, inside ? MHD_HTTP_BAD_REQUEST : MHD_HTTP_NOT_FOUND);
            return false;
        }
    }
    noteCommand(exchange.method + " " + exchange.path);
    return preconditions(exchange) && served(exchange);
}

MHD_Result WebDavServerThread::body(DavExchange& exchange, const char* data, std::size_t* size)
{
    if (*size == 0) {
        if (!exchange.answered && !closing_) finishBody(exchange);
        return closing_ && !exchange.answered ? MHD_NO : MHD_YES;
    }
    const std::size_t length = *size;
    *size = 0;
    if (exchange.answered) return MHD_YES;
    if (exchange.putEnded) return MHD_YES;
    if (exchange.writer != nullptr) {
        writePut(exchange, data, length);
        if (closing_) return MHD_NO;
    } else if (gathersXml(exchange.method) || (isMethod(exchange.method, "POST") && (isClientUrl(exchange.url) || isShareUrl(exchange.url)))) {
        if (exchange.body.size() + length > MOST_XML) exchange.bodyTooLarge = true;
        else exchange.body.append(data, length);
    } else {
        // A body no method here takes (MKCOL's, RFC 4918 9.3.1).
        exchange.unwantedBody = true;
    }
    return MHD_YES;
}

void WebDavServerThread::finishBody(DavExchange& exchange)
{
    if (exchange.writer != nullptr || exchange.putEnded) return endPut(exchange);
    if (!exchange.prepared && !prepare(exchange)) return;
    if (exchange.bodyTooLarge) return answer(exchange, MHD_HTTP_CONTENT_TOO_LARGE);
    if (exchange.unwantedBody) return answer(exchange, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE);
    dispatch(exchange);
}

bool WebDavServerThread::authenticated(DavExchange& exchange)
{
    char* password = nullptr;
    char* user = MHD_basic_auth_get_username_password(exchange.connection, &password);
    std::string given;
    const bool named = user != nullptr;
    if (named) given = std::string(user) + ":" + (password != nullptr ? password : "");
    const std::string name = user != nullptr ? user : "";
    const std::string secret = password != nullptr ? password : "";
    MHD_free(user);
    MHD_free(password);
    if (loggedInFiles_ && named && given == credentials_) return true;
    LoginAnswer answered = LoginAnswer::REFUSED;
    // One login a session: other credentials on its connection are not
    // another login (a client opens a connection of their own).
    if (named && !loggedInFiles_) answered = logIn(name, secret);
    if (answered == LoginAnswer::ENDS) {
        closing_ = true;
        return false;
    }
    if (answered == LoginAnswer::ACCEPTED) {
        credentials_ = given;
        return true;
    }
    const std::string challenge = "Basic realm=\"" + listener_->realm + "\", charset=\"UTF-8\"";
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, challenge.c_str());
    answerResponse(exchange, MHD_HTTP_UNAUTHORIZED, response);
    return false;
}

bool WebDavServerThread::preconditions(DavExchange& exchange)
{
    if (!exchange.hasHeader("If")) return httpConditions(exchange);
    if (!DavIf::parse(exchange.header("If"), exchange.ifHeader)) {
        answer(exchange, MHD_HTTP_BAD_REQUEST, "The If header does not parse.\n");
        return false;
    }
    exchange.tokens = exchange.ifHeader.tokens();
    const std::string host = exchange.header("Host");
    // A tagged list is about the resource its tag names.
    const auto pathOf = [&](const std::string& resource) {
        std::string path = exchange.path;
        if (!resource.empty() && !DavPath::fromDestination(resource, host, exchange.prefix, path)) return std::string();
        return path;
    };
    const bool holds = exchange.ifHeader.holds(
        [&](const std::string& resource, const std::string& token) {
            const std::string path = pathOf(resource);
            return !path.empty() && DavLocks::global().covers(keyOf(path), token);
        },
        [&](const std::string& resource) {
            const std::string path = pathOf(resource);
            storage::Entry entry;
            storage::Fault fault = storage::Fault::NONE;
            if (path.empty() || !files_.storage().stat(path, entry, storage::Storage::Facts::STATUS, fault))
                return std::string();
            return entityTag(entry);
        });
    if (!holds) {
        answer(exchange, MHD_HTTP_PRECONDITION_FAILED, "The If header's conditions do not hold.\n");
        return false;
    }
    return httpConditions(exchange);
}

bool WebDavServerThread::httpConditions(DavExchange& exchange)
{
    const std::string& method = exchange.method;
    // The methods that read or change the resource the URL names; the web
    // client's listing and zip are of folders, and have no conditions.
    static const char* const CONDITIONED[] = {"GET", "HEAD", "PUT", "DELETE", "MOVE", "COPY", "PROPPATCH", "LOCK"};
    if (exchange.api == "list" || exchange.api == "zip" ||
        std::none_of(std::begin(CONDITIONED), std::end(CONDITIONED), [&](const char* name) { return method == name; }))
        return true;
    DavConditions::Asked asked;
    asked.ifMatch = exchange.header(MHD_HTTP_HEADER_IF_MATCH);
    asked.ifNoneMatch = exchange.header(MHD_HTTP_HEADER_IF_NONE_MATCH);
    asked.ifModifiedSince = exchange.header(MHD_HTTP_HEADER_IF_MODIFIED_SINCE);
    asked.ifUnmodifiedSince = exchange.header(MHD_HTTP_HEADER_IF_UNMODIFIED_SINCE);
    asked.ifRange = exchange.header(MHD_HTTP_HEADER_IF_RANGE);
    asked.range = exchange.hasHeader(MHD_HTTP_HEADER_RANGE);
    if (asked.ifMatch.empty() && asked.ifNoneMatch.empty() && asked.ifModifiedSince.empty() &&
        asked.ifUnmodifiedSince.empty() && asked.ifRange.empty())
        return true;
    storage::Entry entry;
    storage::Fault fault = storage::Fault::NONE;
    DavConditions::Resource resource;
    resource.exists = files_.storage().stat(exchange.path, entry, storage::Storage::Facts::STATUS, fault);
    if (resource.exists) {
        resource.entityTag = entityTag(entry);
        // A folder of an object store has no time of its own.
        if (!entry.folder || entry.modified > storage::Entry::UNIX_EPOCH_TICKS)
            resource.modified = entry.modifiedUnixSeconds();
    }
    const bool safe = method == "GET" || method == "HEAD";
    const DavConditions::Verdict verdict = DavConditions::evaluate(safe, asked, resource);
    exchange.rangeApplies = verdict.rangeApplies;
    switch (verdict.outcome) {
    case DavConditions::Outcome::PROCEED: return true;
    case DavConditions::Outcome::NOT_MODIFIED: {
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        addValidators(response, entry);
        answerResponse(exchange, MHD_HTTP_NOT_MODIFIED, response);
        return false;
    }
    case DavConditions::Outcome::FAILED: break;
    }
    answer(exchange, MHD_HTTP_PRECONDITION_FAILED, "The request's conditions do not hold: nothing was done.\n");
    return false;
}

std::vector<WebDavServerThread::RuleAsk> WebDavServerThread::asksOf(DavExchange& exchange)
{
    const std::string& method = exchange.method;
    const std::string& path = exchange.path;
    // The web client's listing is FTP's LIST.
    if (exchange.api == "list") return {{"LIST", path}};
    if (exchange.api == "zip") return {{"LIST", path}, {"RETR", path}};
    if (isMethod(method, "GET")) return {{"RETR", path}};
    if (isMethod(method, "PUT")) return {{"STOR", path}};
    if (isMethod(method, "PROPFIND")) return {{"LIST", path}};
    if (isMethod(method, "MKCOL")) return {{"MKD", path}};
    if (isMethod(method, "DELETE")) {
        storage::Entry entry;
        storage::Fault fault = storage::Fault::NONE;
        const bool folder = files_.storage().stat(path, entry, storage::Storage::Facts::NAMES, fault) && entry.folder;
        return {{folder ? "RMD" : "DELE", path}};
    }
    if (isMethod(method, "MOVE") || isMethod(method, "COPY")) {
        std::string target;
        if (!DavPath::fromDestination(exchange.header("Destination"), exchange.header("Host"), exchange.prefix,
                                      target))
            target.clear();
        // A move is FTP's rename; a copy reads one file and stores another.
        if (isMethod(method, "MOVE")) return {{"RNFR", path}, {"RNTO", target}};
        return {{"RETR", path}, {"STOR", target}};
    }
    return {};
}

bool WebDavServerThread::served(DavExchange& exchange)
{
    const Verdict verdict = processRequest(exchange.method, asksOf(exchange));
    switch (verdict.kind) {
    case Verdict::SERVE: return true;
    case Verdict::REFUSE: answer(exchange, MHD_HTTP_FORBIDDEN, verdict.text.empty() ? std::string() : verdict.text + "\n"); break;
    case Verdict::END: closing_ = true; break;
    }
    return false;
}

void WebDavServerThread::dispatch(DavExchange& exchange)
{
    const std::string& method = exchange.method;
    if (exchange.api == "list") return handleClientList(exchange);
    if (exchange.api == "zip") return handleClientZip(exchange);
    if (isMethod(method, "OPTIONS")) return handleOptions(exchange);
    if (isMethod(method, "GET")) return handleGet(exchange, false);
    if (isMethod(method, "HEAD")) return handleGet(exchange, true);
    if (isMethod(method, "PROPFIND")) return handlePropfind(exchange);
    if (isMethod(method, "PROPPATCH")) return handleProppatch(exchange);
    if (isMethod(method, "MKCOL")) return handleMkcol(exchange);
    if (isMethod(method, "DELETE")) return handleDelete(exchange);
    if (isMethod(method, "COPY")) return handleCopyMove(exchange, false);
    if (isMethod(method, "MOVE")) return handleCopyMove(exchange, true);
    if (isMethod(method, "LOCK")) return handleLock(exchange);
    if (isMethod(method, "UNLOCK")) return handleUnlock(exchange);
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW,
                            "OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, PROPPATCH, MKCOL, COPY, MOVE, LOCK, UNLOCK");
    answerResponse(exchange, MHD_HTTP_METHOD_NOT_ALLOWED, response);
}

// --- answers -----------------------------------------------------------------

void WebDavServerThread::answerResponse(DavExchange& exchange, int code, MHD_Response* response)
{
    if (exchange.answered) {
        MHD_destroy_response(response);
        return;
    }
    exchange.answered = true;
    // Every 503 says when to try again: what it waits for comes back.
    if (code == MHD_HTTP_SERVICE_UNAVAILABLE && MHD_get_response_header(response, "Retry-After") == nullptr)
        MHD_add_response_header(response, "Retry-After", RETRY_AFTER_SECONDS);
    processStatus(exchange.method, code);
    // One write for all of the request's records, before the client can
    // read its answer.
    log::Logger::writeHeldRecords();
    MHD_queue_response(exchange.connection, static_cast<unsigned int>(code), response);
    MHD_destroy_response(response);
}

void WebDavServerThread::answer(DavExchange& exchange, int code, std::string body, const char* type)
{
    // A large body (a folder's listing) is handed over as it is, freed with
    // the response: a copy of it would cost about as much as writing it.
    constexpr std::size_t HANDED_OVER = 16384;
    const bool typed = !body.empty();
    MHD_Response* response = nullptr;
    if (body.size() >= HANDED_OVER) {
        auto* owned = new std::string(std::move(body));
        response = MHD_create_response_from_buffer_with_free_callback_cls(
            owned->size(), owned->data(), [](void* held) { delete static_cast<std::string*>(held); }, owned);
        if (response == nullptr) delete owned;
    } else {
        response = MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (typed) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    answerResponse(exchange, code, response);
}

void WebDavServerThread::answerXml(DavExchange& exchange, int code, std::string xml)
{
    answer(exchange, code, std::move(xml), "application/xml; charset=utf-8");
}

void WebDavServerThread::answerFault(DavExchange& exchange, storage::Fault fault)
{
    using storage::Fault;
    switch (fault) {
    case Fault::NONE: return answer(exchange, MHD_HTTP_OK);
    case Fault::NOT_FOUND: return answer(exchange, MHD_HTTP_NOT_FOUND);
    case Fault::DENIED: return answer(exchange, MHD_HTTP_FORBIDDEN);
    case Fault::EXISTS: return answer(exchange, MHD_HTTP_PRECONDITION_FAILED);
    case Fault::NOT_A_FOLDER: return answer(exchange, MHD_HTTP_CONFLICT);
    case Fault::IS_A_FOLDER: return answer(exchange, MHD_HTTP_METHOD_NOT_ALLOWED);
    case Fault::NOT_EMPTY: return answer(exchange, MHD_HTTP_CONFLICT);
    case Fault::IN_USE: return answer(exchange, MHD_HTTP_LOCKED);
    case Fault::FULL:
    case Fault::LIMIT: return answer(exchange, MHD_HTTP_INSUFFICIENT_STORAGE);
    case Fault::UNAVAILABLE: return answer(exchange, MHD_HTTP_SERVICE_UNAVAILABLE, "The store cannot be reached.\n");
    case Fault::BAD_NAME:
    case Fault::INVALID: return answer(exchange, MHD_HTTP_BAD_REQUEST);
    // What the account's storage cannot do at all.
    case Fault::UNSUPPORTED: return answer(exchange, MHD_HTTP_NOT_IMPLEMENTED);
    case Fault::FAILED: break;
    }
    answer(exchange, MHD_HTTP_INTERNAL_SERVER_ERROR);
}

void WebDavServerThread::answerRefused(DavExchange& exchange, const std::string& path,
                                       const session::SessionFiles::Answer& refused)
{
    processPolicyRefused(exchange.method, path, refused.operation, refused.place);
    answer(exchange, MHD_HTTP_FORBIDDEN, "The account may not do this here.\n");
}

void WebDavServerThread::answerQuota(DavExchange& exchange, const std::string& path, std::int64_t kept,
                                     bool filesFull)
{
    processQuotaReached(exchange.method, path, kept, filesFull);
    answer(exchange, MHD_HTTP_INSUFFICIENT_STORAGE, "The account's quota is full.\n");
}

int WebDavServerThread::answerShort(DavExchange& exchange, const std::string& path, std::int64_t kept,
                                    const session::SessionFiles::Answer& refused, bool statusOnly)
{
    if (refused.verdict == session::SessionFiles::Verdict::UNAVAILABLE) {
        processStoreUnavailable(exchange.method, path, kept);
        if (!statusOnly) answerFault(exchange, storage::Fault::UNAVAILABLE);
        return MHD_HTTP_SERVICE_UNAVAILABLE;
    }
    const bool filesFull = refused.verdict == session::SessionFiles::Verdict::FILES_FULL;
    if (statusOnly) processQuotaReached(exchange.method, path, kept, filesFull);
    else answerQuota(exchange, path, kept, filesFull);
    return MHD_HTTP_INSUFFICIENT_STORAGE;
}

bool WebDavServerThread::passes(DavExchange& exchange, const std::string& path,
                                const session::SessionFiles::Answer& checked)
{
    using Verdict = session::SessionFiles::Verdict;
    switch (checked.verdict) {
    case Verdict::DONE: return true;
    case Verdict::REFUSED: answerRefused(exchange, path, checked); break;
    case Verdict::BYTES_FULL:
    case Verdict::FILES_FULL:
    case Verdict::UNAVAILABLE: answerShort(exchange, path, 0, checked); break;
    case Verdict::FAILED: answerFault(exchange, checked.fault); break;
    }
    return false;
}

// --- shared steps ------------------------------------------------------------

std::string WebDavServerThread::keyOf(const std::string& path)
{
    std::string key = files_.storage().location(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

bool WebDavServerThread::unlocked(DavExchange& exchange, const std::string& path, bool below)
{
    const std::string key = keyOf(path);
    if (key.empty() || DavLocks::global().mayChange(key, below, exchange.tokens, holder_)) return true;
    answer(exchange, MHD_HTTP_LOCKED, "The resource is locked.\n");
    return false;
}

std::string WebDavServerThread::entityTag(const storage::Entry& entry)
{
    if (entry.folder) return {};
    if (!entry.entityTag.empty()) return "\"" + entry.entityTag + "\"";
    char text[64];
    std::snprintf(text, sizeof text, "W/\"%llx-%llx\"", static_cast<unsigned long long>(entry.size),
                  static_cast<unsigned long long>(entry.modified));
    return text;
}

void WebDavServerThread::addValidators(MHD_Response* response, const storage::Entry& entry)
{
    const std::string tag = entityTag(entry);
    if (!tag.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, tag.c_str());
    if (!entry.folder)
        MHD_add_response_header(response, MHD_HTTP_HEADER_LAST_MODIFIED,
                                DavXml::httpDate(entry.modifiedUnixSeconds()).c_str());
}

bool WebDavServerThread::storableName(DavExchange& exchange, const std::string& path)
{
    const storage::Storage::NameProblem problem = files_.storage().checkNewName(path);
    if (problem == storage::Storage::NAME_STORABLE) return true;
    processNameRefused(exchange.method, path, problem);
    answer(exchange, MHD_HTTP_BAD_REQUEST, "The name cannot be stored.\n");
    return false;
}

void WebDavServerThread::endTransfer(Transfer& transfer)
{
    processTransferEnded(transfer);
    noteTransferEnded();
}

// --- what the server decides: the engine's own answers -----------------

bool WebDavServerThread::processConnect() { return true; }

bool WebDavServerThread::processClientAddress(const std::string&, int, bool) { return true; }

void WebDavServerThread::processProxyRefused(const std::string&, int, net::ProxyHeader::Fault) {}

void WebDavServerThread::processReceived(const std::string&, const std::string&) {}

WebDavServerThread::LoginAnswer WebDavServerThread::logIn(const std::string&, const std::string&)
{
    return LoginAnswer::REFUSED;
}

bool WebDavServerThread::tookSecondFactor(std::string&) const
{
    return false;
}

WebDavServerThread::Verdict WebDavServerThread::processRequest(const std::string&, const std::vector<RuleAsk>&)
{
    return {};
}

void WebDavServerThread::processStatus(const std::string&, int) {}

void WebDavServerThread::processPolicyRefused(const std::string&, const std::string&, int, const std::string&) {}

void WebDavServerThread::processQuotaReached(const std::string&, const std::string&, std::int64_t, bool) {}

void WebDavServerThread::processStoreUnavailable(const std::string&, const std::string&, std::int64_t) {}

void WebDavServerThread::processNameRefused(const std::string&, const std::string&, int) {}

void WebDavServerThread::processChanged(const std::string&, session::EventKind, const std::string&,
                                        const std::string&)
{
}

bool WebDavServerThread::processUploadAsked(const std::string&, const std::string&, int) { return true; }

void WebDavServerThread::processTransferEnded(const Transfer&) {}

void WebDavServerThread::processEndRequested() {}

void WebDavServerThread::processTimedOut() {}

void WebDavServerThread::processEnded() {}

WebDavServerThread::ShareAnswer WebDavServerThread::openShare(const std::string&, bool, ShareView&)
{
    return ShareAnswer::GONE;
}

bool WebDavServerThread::unlockShare(const std::string&, const std::string&)
{
    return false;
}

bool WebDavServerThread::takeShareUse()
{
    return false;
}

bool WebDavServerThread::acmeChallengeAnswer(const std::string&, std::string&)
{
    return false;
}

// An ACME CA's HTTP-01 check: anyone may ask, nobody logs in; the answer
// is the key authorization the CA expects, or 404 for a token not in flight.
void WebDavServerThread::handleAcmeChallenge(DavExchange& exchange)
{
    if (!isMethod(exchange.method, "GET") && !isMethod(exchange.method, "HEAD"))
        return answer(exchange, MHD_HTTP_METHOD_NOT_ALLOWED);
    const std::string token = exchange.url.substr(std::strlen(ACME_CHALLENGE_PREFIX));
    std::string keyAuthorization;
    if (token.empty() || token.find('/') != std::string::npos || !acmeChallengeAnswer(token, keyAuthorization))
        return answer(exchange, MHD_HTTP_NOT_FOUND);
    answer(exchange, MHD_HTTP_OK, keyAuthorization, "application/octet-stream");
}

std::string WebDavServerThread::signOnOptions()
{
    return R"({"single_sign_on":false,"provider":"","password":true})";
}

bool WebDavServerThread::beginSignOn(std::string&, std::string&)
{
    return false;
}

WebDavServerThread::SignedOn WebDavServerThread::finishSignOn(const std::map<std::string, std::string>&,
                                                              const std::string&)
{
    return {LoginAnswer::REFUSED, std::string(), "off"};
}

bool WebDavServerThread::clientPasswordAllowed()
{
    return true;
}

bool WebDavServerThread::processClientApi(const std::string&, const std::string&, const std::string&, int&,
                                          std::string&)
{
    return false;
}

}  // namespace orva3::webdav
