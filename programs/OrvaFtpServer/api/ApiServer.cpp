/*
 * Runs the admin API on up to two libmicrohttpd daemons, a local socket and TLS over TCP, which
 * share one request callback. That callback runs repeatedly until httpDaemon::gather has the whole
 * request; then the caller is judged, by peer credentials or by bearer token, the answer is made
 * and recorded, and send queues it. The void pointer each callback receives is a Listener or guard
 * owned by the ApiServer, so it must be filled in before the daemon starts and outlive the
 * daemon's threads. On TCP, the accept and connection callbacks also keep the guard, the deadlines
 * and the certificate store informed.
 */
#include "ApiServer.h"

#include <microhttpd.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "../certificates/HttpsCertificates.h"
#include "../records/ApiToken.h"
#include "ApiConnectionGuard.h"
#include "RequestDeadlines.h"
#include "ApiLanguage.h"
#include "HttpDaemon.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "ApiServer";
constexpr int MESSAGE_ANSWERED = 2000061;
constexpr int MESSAGE_REFUSED = 3000071;
// A connection that has had its answer and sends nothing more goes after
// this long (its thread with it).
constexpr unsigned int CONNECTION_TIMEOUT_SECONDS = 10;
// Each connection on a thread of its own: a slow answer holds no other.
constexpr unsigned int DAEMON_FLAGS = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;

// "uid=1000(alice) pid=4242"; allowed: the peer is root or this process's
// user.
std::string peerOf(MHD_Connection* connection, bool& allowed)
{
    // Set before anything can fail: both early returns below leave it false, so a peer whose
    // credentials cannot be read is not served.
    allowed = false;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return "unknown";
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (getsockopt(info->connect_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return "unknown";
    // Compared with the effective user, the one the process acts as. The decision rests on the uid
    // alone; the name looked up below is only for the record.
    allowed = credentials.uid == 0 || credentials.uid == geteuid();
    std::string name;
    passwd entry {};
    passwd* found = nullptr;
    char buffer[1024];
    // The reentrant form, because connections are answered on threads of their own. When the user
    // has no entry, or the entry does not fit the buffer, the name stays empty and the text is
    // just "uid=1000 pid=4242".
    if (getpwuid_r(credentials.uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        name = found->pw_name;
    return "uid=" + std::to_string(credentials.uid) + (name.empty() ? "" : "(" + name + ")") +
           " pid=" + std::to_string(credentials.pid);
}

// The address of a TCP peer ("192.0.2.7"), and its port; "" when it is
// none the listener takes.
std::string hostOf(const sockaddr* peer, int* port = nullptr)
{
    // IPv4 only: a null peer or one of another family gives "", which onAccept turns into a
    // refusal and addressOf into "unknown". The port is then left as the caller set it.
    if (peer == nullptr || peer->sa_family != AF_INET) return {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(peer);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    if (port != nullptr) *port = ntohs(address->sin_port);
    return text;
}

// The overload for TCP: the peer's socket address, still owned by libmicrohttpd, so it is to be
// read while the connection lives. Null when there is none, which hostOf accepts.
const sockaddr* peerOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info != nullptr ? info->client_addr : nullptr;
}

// The client's address on TCP ("192.0.2.7:50412").
std::string addressOf(MHD_Connection* connection)
{
    int port = 0;
    const std::string host = hostOf(peerOf(connection), &port);
    return host.empty() ? "unknown" : host + ":" + std::to_string(port);
}

// The token after "Bearer " in the Authorization header; empty when none.
std::string bearerOf(MHD_Connection* connection)
{
    const char* header = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    const std::string prefix = "Bearer ";
    if (header == nullptr) return std::string();
    const std::string value = header;
    // A header shorter than the prefix compares unequal and does not throw. "Bearer " with nothing
    // after it passes here but yields an empty token, which onRequest treats like a missing one.
    if (value.compare(0, prefix.size(), prefix) != 0) return std::string();
    return value.substr(prefix.size());
}

}  // namespace

void ApiServer::record(const ApiRequest& request, const ApiResponse& response)
{
    // The status alone decides: 200 is recorded as answered, while 400 and above, such as 401 or
    // 500, is recorded as refused and carries its reason.
    const int code = response.status >= 400 ? MESSAGE_REFUSED : MESSAGE_ANSWERED;
    // Asked first, so that no text is built for a record that would not be written.
    if (!orva3::log::Logger::isEnabled(code)) return;
    using orva3::convert::CodecShownText;
    std::string path = request.path;
    char separator = '?';
    // Puts the query back behind the path: "/sessions" with account=bob is recorded as
    // "/sessions?account=bob". The separator becomes '&' after the first pair, and pairs come in
    // the order of the container, not necessarily the order sent.
    for (const auto& [key, value] : request.query) {
        path += separator + key + "=" + value;
        separator = '&';
    }
    orva3::type::PairList values;
    values.add("METHOD", CodecShownText::fromUtf8(request.method));
    values.add("PATH", CodecShownText::fromUtf8(path));
    values.add("CALLER", CodecShownText::fromUtf8(request.caller));
    values.add("CODE", std::to_string(response.status));
    if (code == MESSAGE_REFUSED) values.add("REASON", CodecShownText::fromUtf8(response.reason));
    orva3::log::Logger::output(code, values, SOURCE_NAME, "answer", __LINE__);
}

namespace {

MHD_Result send(MHD_Connection* connection, const ApiResponse& answer)
{
    // The body is copied because libmicrohttpd sends it after onRequest has returned, when the
    // answer, a local there, is gone.
    MHD_Response* response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned int>(answer.status), response);
    // Gives up only this function's reference; a queued response keeps its own until it has been
    // sent. It is due whether or not queueing succeeded.
    MHD_destroy_response(response);
    return queued;
}

MHD_Result onRequest(void* listenerData, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* uploadData, size_t* uploadSize, void** state)
{
    const ApiServer::Listener& listener = *static_cast<const ApiServer::Listener*>(listenerData);
    ApiRequest request;
    bool tooLarge = false;
    // Chosen by path alone, before the method or the caller is looked at: 16 MiB for "/restore",
    // 64 KiB for everything else.
    const std::size_t limit = std::strcmp(url, "/restore") == 0 ? ApiServer::MAX_RESTORE_BODY : ApiServer::MAX_BODY;
    // Kept because gather is handed uploadSize to change: the difference afterwards is what this
    // call took. With 4096 bytes offered and 0 left over, the deadlines hear of 4096.
    const std::size_t offered = *uploadSize;
    const httpDaemon::Gathered gathered =
        httpDaemon::gather(connection, url, method, uploadData, uploadSize, state, limit, request, tooLarge);
    // The request's head is in (and on TCP the handshake done).
    if (gathered == httpDaemon::Gathered::HEAD_IN && listener.guard) listener.guard->headIn(connection);
    if (listener.deadlines) {
        if (gathered == httpDaemon::Gathered::COMPLETE) listener.deadlines->whole(connection);
        else listener.deadlines->bodyTaken(connection, offered - *uploadSize);
    }
    // MHD_YES keeps the connection open for the next piece; MHD_NO would close it. Nothing below
    // runs before the request is complete.
    if (gathered != httpDaemon::Gathered::COMPLETE) return MHD_YES;
    ApiResponse answer;
    if (listener.tcp) {
        request.caller = addressOf(connection);
        const std::string token = bearerOf(connection);
        // The token comes before the size: a caller without the right one gets 401 even when the
        // body was too large, and no route runs.
        if (token.empty() || !ApiToken::matches(token, listener.tokenHash)) {
            answer = ApiResponse::error(401, token.empty() ? "no bearer token" : "a wrong bearer token");
            answer.headers.emplace_back(MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
            // Told of a missing token as well as a wrong one, by address without the port, so that
            // attempts over several connections fall to the same host.
            if (listener.guard) listener.guard->wrongToken(hostOf(peerOf(connection)));
        } else {
            // The token has already proved the caller's right, hence the fixed true; on the UNIX
            // socket the result of the credentials check is passed instead.
            answer = tooLarge ? ApiResponse::error(413, "request body too large")
                                      : listener.server->answer(request, true);
        }
    } else {
        bool allowed = false;
        request.caller = peerOf(connection, allowed);
        answer = tooLarge ? ApiResponse::error(413, "request body too large")
                                  : listener.server->answer(request, allowed);
    }
    // Recorded before ApiLanguage sees the answer, so the record's reason is the one given above,
    // whatever language the caller asked for.
    ApiServer::record(request, answer);
    ApiLanguage::answerIn(request.language, answer);
    return send(connection, answer);
}

// Asked for each new TCP connection before its handshake. A peer without an IPv4 address is turned
// away without asking the guard.
MHD_Result onAccept(void* guardData, const sockaddr* peer, socklen_t)
{
    const std::string host = hostOf(peer);
    return !host.empty() && static_cast<ApiConnectionGuard*>(guardData)->admit(host) ? MHD_YES : MHD_NO;
}

void onConnection(void* listenerData, MHD_Connection* connection, void** socketContext,
                  MHD_ConnectionNotificationCode code)
{
    // The pair the connection's handshake takes is held from here to its close.
    HttpsCertificates::connectionNotified(connection, socketContext, code);
    const ApiServer::Listener& listener = *static_cast<const ApiServer::Listener*>(listenerData);
    RequestDeadlines::onConnection(listener.deadlines.get(), connection, socketContext, code);
    // Used without a null check: this callback is registered by startTcp alone, which makes the
    // guard before the daemon and drops it only once the daemon has ended or failed to start.
    ApiConnectionGuard* guard = listener.guard.get();
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        guard->closed(connection);
        return;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info != nullptr) guard->started(connection, info->connect_fd, hostOf(peerOf(connection)));
}

}  // namespace

ApiServer::ApiServer(const ApiRoutes& routes) : routes(routes), daemon(nullptr), tcpDaemon(nullptr)
{
    // The callbacks reach the server through these pointers, which hold because an ApiServer can
    // be neither copied nor moved.
    unixListener.server = this;
    tcpListener.server = this;
    tcpListener.tcp = true;
}

ApiServer::~ApiServer()
{
    // Does nothing more when stop was already called, since stop nulls each daemon it has ended.
    stop();
}

ApiResponse ApiServer::answer(ApiRequest& request, bool callerAllowed) const
{
    // Refused before dispatch, so no route handler sees a request from a caller without the right.
    if (!callerAllowed) return ApiResponse::error(403, "only the server's user and root may use the admin API");
    return routes.dispatch(request);
}

bool ApiServer::startUnix(const std::string& path, std::string& reason)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating null, which the memcpy below copies along: a path
    // exactly as long as sun_path is already too long.
    if (path.size() >= sizeof address.sun_path) {
        reason = "the socket's path is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat found {};
    // lstat looks at the link itself, so a symbolic link at the path is refused as no socket, even
    // when it points to one.
    if (lstat(path.c_str(), &found) == 0) {
        if (!S_ISSOCK(found.st_mode)) {
            reason = "something other than a socket is there";
            return false;
        }
        // A socket left by a server that did not stop: the run file says
        // this server is the folder's only one.
        unlink(path.c_str());
    }
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // The owner alone (0600) right after bind; a peer of another user that
    // connects in between is refused by its credentials all the same.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || listen(listener, static_cast<int>(CONNECTION_LIMIT)) != 0) {
        // Taken before close and unlink, either of which may overwrite errno.
        reason = std::strerror(errno);
        close(listener);
        unlink(path.c_str());
        return false;
    }
    // No accept policy here, unlike TCP: the peer is judged per request by its credentials. The
    // port is 0 because the listening socket is supplied ready made.
    daemon = MHD_start_daemon(DAEMON_FLAGS, 0, nullptr, nullptr, onRequest, &unixListener,
                              MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listener),
                              MHD_OPTION_CONNECTION_LIMIT, CONNECTION_LIMIT, MHD_OPTION_CONNECTION_TIMEOUT,
                              CONNECTION_TIMEOUT_SECONDS, MHD_OPTION_NOTIFY_COMPLETED, httpDaemon::onCompleted, nullptr,
                              MHD_OPTION_END);
    if (daemon == nullptr) {
        reason = "the HTTP daemon did not start";
        close(listener);
        unlink(path.c_str());
        return false;
    }
    // Set only on success, so stop removes no socket file but one this server is listening on.
    socketPath = path;
    return true;
}

bool ApiServer::startTcp(const std::string& address, int port, const std::string& tokenHash, std::string& reason)
{
    if (tokenHash.empty()) {
        // Without a token every request would be refused: say so instead.
        reason = "no token has been made (orva-ftpd-admin api-token)";
        return false;
    }
    sockaddr_in bound {};
    if (!httpDaemon::httpsAddress(address, port, bound, reason)) return false;
    // Hash, guard and deadlines are all in place before the daemon starts, as its threads may call
    // back before MHD_start_daemon returns.
    tcpListener.tokenHash = tokenHash;
    tcpListener.guard = std::make_unique<ApiConnectionGuard>(PER_ADDRESS_LIMIT, HEAD_SECONDS);
    tcpListener.deadlines = std::make_unique<RequestDeadlines>(CONNECTION_TIMEOUT_SECONDS);
    ApiConnectionGuard* guard = tcpListener.guard.get();
    // The certificate store's pair at each handshake: a renewal reaches new
    // connections without a restart (HttpsCertificates.h). The daemon's
    // thread is woken at each connection's end (MHD_USE_ITC), so that the
    // pair the connection held goes then, not at the next accept.
    tcpDaemon = MHD_start_daemon(DAEMON_FLAGS | MHD_USE_TLS | MHD_USE_ITC, static_cast<uint16_t>(port), onAccept,
                                 guard, onRequest, &tcpListener, MHD_OPTION_SOCK_ADDR,
                                 reinterpret_cast<const sockaddr*>(&bound), MHD_OPTION_HTTPS_CERT_CALLBACK,
                                 HttpsCertificates::retrieve, MHD_OPTION_CONNECTION_LIMIT, CONNECTION_LIMIT,
                                 MHD_OPTION_CONNECTION_TIMEOUT, CONNECTION_TIMEOUT_SECONDS,
                                 MHD_OPTION_NOTIFY_COMPLETED, RequestDeadlines::onCompleted, tcpListener.deadlines.get(),
                                 MHD_OPTION_NOTIFY_CONNECTION, onConnection, &tcpListener, MHD_OPTION_END);
    if (tcpDaemon == nullptr) {
        tcpListener.deadlines.reset();
        tcpListener.guard.reset();
        reason = httpDaemon::HTTPS_NOT_STARTED;
        return false;
    }
    return true;
}

void ApiServer::stop()
{
    // Each waits for its daemon's thread; the listening sockets go with them.
    if (tcpDaemon != nullptr) {
        // Must come before the resets below: until it returns, connection threads may still use
        // the guard and the deadlines.
        MHD_stop_daemon(tcpDaemon);
        tcpDaemon = nullptr;
        // No connection is left to tell it anything.
        tcpListener.guard.reset();
        tcpListener.deadlines.reset();
    }
    if (daemon == nullptr) return;
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    unlink(socketPath.c_str());
    socketPath.clear();
}
