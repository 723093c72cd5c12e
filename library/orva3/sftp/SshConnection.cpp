#include "orva3/sftp/SshConnection.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <win32/time.h>

#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::sftp {

const char* const SshConnection::SFTP_ONLY =
    "This server offers SFTP only: use sftp, or scp of OpenSSH 9.0 or later (its default, or scp -s). "
    "Shells, commands and the old scp protocol (scp -O) are not served.\r\n";

const char* const SshConnection::CODE_PROMPT = "Verification code: ";

namespace {

constexpr int EXIT_REFUSED = 1;
// libssh's message callback: 0 answered here, 1 libssh's default answer.
constexpr int ANSWERED = 0;
constexpr int DEFAULT_ANSWER = 1;

unsigned long long deadlineIn(int milliseconds)
{
    return GetTickCount64() + static_cast<unsigned long long>(milliseconds < 0 ? 0 : milliseconds);
}

}  // namespace

struct SshConnection::Callbacks {
    ssh_server_callbacks_struct server{};
    ssh_channel_callbacks_struct channel{};
};

SshConnection::SshConnection(ssh_session_struct* session, int wake)
    : session_(session), wake_(wake), callbacks_(std::make_unique<Callbacks>())
{
    ssh_server_callbacks_struct& server = callbacks_->server;
    server.userdata = this;
    server.auth_password_function = onPassword;
    server.auth_pubkey_function = onKey;
    server.channel_open_request_session_function = onChannelOpen;
    ssh_callbacks_init(&server);
    ssh_set_server_callbacks(session_, &server);

    ssh_channel_callbacks_struct& channel = callbacks_->channel;
    channel.userdata = this;
    channel.channel_subsystem_request_function = onSubsystem;
    channel.channel_exec_request_function = onExec;
    channel.channel_shell_request_function = onShell;
    channel.channel_pty_request_function = onPty;
    channel.channel_env_request_function = onEnv;
    ssh_callbacks_init(&channel);
}

SshConnection::~SshConnection()
{
    if (event_ != nullptr) {
        ssh_event_remove_session(event_, session_);
        if (wake_ >= 0) ssh_event_remove_fd(event_, wake_);
        ssh_event_free(event_);
    }
    if (channel_ != nullptr) ssh_channel_free(channel_);
    // Closes libssh's descriptor (a copy of the connection's: the session's
    // socket closes its own).
    ssh_free(session_);
}

int SshConnection::descriptor() const
{
    return ssh_get_fd(session_);
}

SshConnection::Outcome SshConnection::exchangeKeys(int milliseconds)
{
    // libssh's waits inside one call (a key exchange, a read of a packet's
    // rest, a write that waits for the client's window) end after this.
    long seconds = milliseconds <= 0 ? 1 : (milliseconds + 999) / 1000;
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &seconds);
    if (ssh_handle_key_exchange(session_) != SSH_OK) return Outcome::LOST;
    event_ = ssh_event_new();
    if (event_ == nullptr || ssh_event_add_session(event_, session_) != SSH_OK) return Outcome::LOST;
    if (wake_ >= 0) ssh_event_add_fd(event_, wake_, POLLIN, onWake, this);
    return Outcome::DONE;
}

SshConnection::Outcome SshConnection::pollUntil(unsigned long long deadline)
{
    const unsigned long long now = GetTickCount64();
    if (now >= deadline) return Outcome::TIMED_OUT;
    const unsigned long long left = deadline - now;
    const int rc = ssh_event_dopoll(event_, left > 60000 ? 60000 : static_cast<int>(left));
    if (woken_) return Outcome::WOKEN;
    if (rc == SSH_ERROR || (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0) return Outcome::LOST;
    return Outcome::DONE;
}

SshConnection::Outcome SshConnection::authenticate(SshAuthority& authority, bool password, bool publicKey,
                                                    int milliseconds)
{
    authority_ = &authority;
    ssh_set_auth_methods(session_, (password ? SSH_AUTH_METHOD_PASSWORD : 0) |
                                       (publicKey ? SSH_AUTH_METHOD_PUBLICKEY : 0));
    ssh_set_message_callback(session_, onMessage, this);
    const unsigned long long deadline = deadlineIn(milliseconds);
    while (!authenticated_) {
        if (ended_) return Outcome::ENDS;
        if (failures_ >= MOST_FAILURES || refusedKeys_ >= MOST_REFUSED_KEYS) return Outcome::REFUSED;
        const Outcome polled = pollUntil(deadline);
        if (polled != Outcome::DONE) return polled;
    }
    return Outcome::DONE;
}

SshConnection::Outcome SshConnection::openSftp(int milliseconds)
{
    const unsigned long long deadline = deadlineIn(milliseconds);
    while (!sftpRequested_) {
        if (!refused_.empty()) {
            refuseChannel();
            return Outcome::REFUSED;
        }
        const Outcome polled = pollUntil(deadline);
        if (polled != Outcome::DONE) return polled;
    }
    // From here on the SFTP engine reads the channel; libssh's event loop
    // is no longer wanted.
    ssh_event_remove_session(event_, session_);
    if (wake_ >= 0) ssh_event_remove_fd(event_, wake_);
    ssh_event_free(event_);
    event_ = nullptr;
    return Outcome::DONE;
}

void SshConnection::closeChannel()
{
    if (channel_ == nullptr) return;
    if (ssh_channel_is_closed(channel_) == 0) {
        ssh_channel_request_send_exit_status(channel_, 0);
        ssh_channel_send_eof(channel_);
    }
    // A channel the client closed is closed back too: its client waits for
    // that answer before it ends the connection.
    ssh_channel_close(channel_);
}

void SshConnection::awaitClientEnd(int milliseconds)
{
    // The connection is the client's to end once its channel is: an SSH
    // client may still speak on it, and some (Go's) report a connection
    // closed under them as their own close's failure. Nothing it says now
    // is answered (its channel is gone, its DISCONNECT needs no answer):
    // its bytes are read past until it closes, beneath libssh, whose
    // session is only freed after this.
    const unsigned long long deadline = deadlineIn(milliseconds);
    const int connection = descriptor();
    char scratch[4096];
    for (;;) {
        const unsigned long long now = GetTickCount64();
        if (connection < 0 || now >= deadline) return;
        const unsigned long long left = deadline - now;
        pollfd waits[2] = {{connection, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int ready = ::poll(waits, wake_ >= 0 ? 2 : 1, left > 60000 ? 60000 : static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        if (wake_ >= 0 && waits[1].revents != 0) return;
        const ssize_t got = ::recv(connection, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
    }
}

void SshConnection::refuseChannel()
{
    if (channel_ == nullptr) return;
    ssh_channel_write_stderr(channel_, SFTP_ONLY, static_cast<uint32_t>(std::char_traits<char>::length(SFTP_ONLY)));
    ssh_channel_request_send_exit_status(channel_, EXIT_REFUSED);
    ssh_channel_send_eof(channel_);
    ssh_channel_close(channel_);
}

std::string SshConnection::clientVersion() const
{
    const char* banner = ssh_get_clientbanner(session_);
    return banner != nullptr ? banner : "";
}

std::string SshConnection::cipher() const
{
    const char* in = ssh_get_cipher_in(session_);
    return in != nullptr ? in : "";
}

void SshConnection::disconnect(const std::string& reason)
{
    if ((ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0 || !ssh_is_connected(session_)) return;
    if (!reason.empty()) ssh_session_set_disconnect_message(session_, reason.c_str());
    // The disconnect frees the session's channels: ours is gone with it.
    ssh_disconnect(session_);
    channel_ = nullptr;
}

int SshConnection::onPassword(ssh_session_struct*, const char* user, const char* password, void* self)
{
    auto& connection = *static_cast<SshConnection*>(self);
    // Once a step was right only the method asked next is taken, for the
    // same user.
    if (connection.ended_ || connection.authority_ == nullptr || !connection.asks("password", user))
        return SSH_AUTH_DENIED;
    connection.user_ = user != nullptr ? user : "";
    return connection.answerLogin(
        connection.authority_->password(connection.user_, password != nullptr ? password : ""), "password");
}

int SshConnection::onKey(ssh_session_struct*, const char* user, ssh_key_struct* key, char state, void* self)
{
    auto& connection = *static_cast<SshConnection*>(self);
    if (connection.ended_ || connection.authority_ == nullptr || key == nullptr || !connection.asks("publickey", user))
        return SSH_AUTH_DENIED;
    connection.user_ = user != nullptr ? user : "";
    bool usable = false;
    const SshKeys::Facts facts = SshKeys::factsOf(key, usable);
    if (!usable || facts.fingerprint.empty()) return SSH_AUTH_DENIED;
    if (state == SSH_PUBLICKEY_STATE_NONE) {
        // Only a question: no login, no failure; but asked of many keys it
        // is a search for the one that opens the account, scored and bounded.
        if (connection.authority_->wouldTakeKey(connection.user_, facts)) return SSH_AUTH_SUCCESS;
        ++connection.refusedKeys_;
        connection.authority_->keyRefused(connection.user_, facts);
        return SSH_AUTH_DENIED;
    }
    if (state != SSH_PUBLICKEY_STATE_VALID) {
        ++connection.failures_;
        return SSH_AUTH_DENIED;
    }
    const int answer = connection.answerLogin(connection.authority_->key(connection.user_, facts), "publickey");
    if (answer == SSH_AUTH_SUCCESS || answer == SSH_AUTH_PARTIAL) connection.key_ = facts;
    return answer;
}

bool SshConnection::asks(const char* method, const char* user) const
{
    if (partial_.empty()) return true;
    return next_ == method && user != nullptr && user_ == user;
}

int SshConnection::answerLogin(SshAuthority::Answer answer, const char* method)
{
    switch (answer) {
    case SshAuthority::Answer::ACCEPTED:
        authenticated_ = true;
        method_ = partial_.empty() ? std::string(method) : partial_ + "," + method;
        return SSH_AUTH_SUCCESS;
    case SshAuthority::Answer::PARTIAL: {
        // The partial success names what is left: the one method asked
        // next, and nothing else (OpenSSH's clients go on with it).
        partial_ = partial_.empty() ? std::string(method) : partial_ + "," + method;
        next_ = authority_->nextMethod();
        const int next = next_ == "password"    ? SSH_AUTH_METHOD_PASSWORD
                         : next_ == "publickey" ? SSH_AUTH_METHOD_PUBLICKEY
                                                : SSH_AUTH_METHOD_INTERACTIVE;
        ssh_set_auth_methods(session_, next);
        return SSH_AUTH_PARTIAL;
    }
    case SshAuthority::Answer::ENDS:
        ended_ = true;
        return SSH_AUTH_DENIED;
    case SshAuthority::Answer::REFUSED:
        break;
    }
    ++failures_;
    return SSH_AUTH_DENIED;
}

int SshConnection::onMessage(ssh_session_struct*, ssh_message_struct* message, void* self)
{
    auto& connection = *static_cast<SshConnection*>(self);
    if (ssh_message_type(message) != SSH_REQUEST_AUTH || ssh_message_subtype(message) != SSH_AUTH_METHOD_INTERACTIVE ||
        connection.partial_.empty() || connection.next_ != "keyboard-interactive" || connection.ended_ ||
        connection.authority_ == nullptr)
        return DEFAULT_ANSWER;
    return connection.answerCode(message);
}

int SshConnection::answerCode(ssh_message_struct* message)
{
    if (ssh_message_auth_kbdint_is_response(message) == 0) {
        // The same user as the first factor's, or no prompt.
        const char* user = ssh_message_auth_user(message);
        if (user == nullptr || user_ != user) return DEFAULT_ANSWER;
        const char* prompts[] = {CODE_PROMPT};
        char echo[] = {0};
        ssh_message_auth_interactive_request(message, "", "", 1, prompts, echo);
        return ANSWERED;
    }
    const char* given = ssh_userauth_kbdint_getnanswers(session_) == 1 ? ssh_userauth_kbdint_getanswer(session_, 0)
                                                                         : nullptr;
    const SshAuthority::Answer answer = authority_->code(user_, given != nullptr ? given : "");
    // A code is always the last step: one that asks for more counts as wrong.
    const int told = answerLogin(answer == SshAuthority::Answer::PARTIAL ? SshAuthority::Answer::REFUSED : answer,
                                 "keyboard-interactive");
    if (told == SSH_AUTH_SUCCESS) {
        ssh_message_auth_reply_success(message, 0);
        return ANSWERED;
    }
    return DEFAULT_ANSWER;
}

ssh_channel_struct* SshConnection::onChannelOpen(ssh_session_struct* session, void* self)
{
    auto& connection = *static_cast<SshConnection*>(self);
    // One session channel per connection, and only once logged in.
    if (!connection.authenticated_ || connection.channel_ != nullptr) return nullptr;
    ssh_channel channel = ssh_channel_new(session);
    if (channel == nullptr) return nullptr;
    ssh_set_channel_callbacks(channel, &connection.callbacks_->channel);
    connection.channel_ = channel;
    return channel;
}

int SshConnection::onSubsystem(ssh_session_struct*, ssh_channel_struct*, const char* name, void* self)
{
    auto& connection = *static_cast<SshConnection*>(self);
    const std::string subsystem = name != nullptr ? name : "";
    if (subsystem == "sftp" && !connection.sftpRequested_) {
        connection.sftpRequested_ = true;
        return 0;
    }
    // Accepted so that the client reads why, then closed.
    if (connection.refused_.empty()) connection.refused_ = "subsystem " + subsystem;
    return 0;
}

int SshConnection::onExec(ssh_session_struct*, ssh_channel_struct*, const char* command, void* self)
{
    auto& connection = *static_cast<SshConnection*>(self);
    if (connection.refused_.empty()) connection.refused_ = std::string("exec ") + (command != nullptr ? command : "");
    return 0;
}

int SshConnection::onShell(ssh_session_struct*, ssh_channel_struct*, void* self)
{
    auto& connection = *static_cast<SshConnection*>(self);
    if (connection.refused_.empty()) connection.refused_ = "shell";
    return 0;
}

int SshConnection::onPty(ssh_session_struct*, ssh_channel_struct*, const char*, int, int, int, int, void*)
{
    // A terminal costs nothing: what runs in it is refused.
    return 0;
}

int SshConnection::onEnv(ssh_session_struct*, ssh_channel_struct*, const char*, const char*, void*)
{
    // Variables a client passes (LANG and the like) change nothing here.
    return 0;
}

int SshConnection::onWake(int, int, void* self)
{
    auto& connection = *static_cast<SshConnection*>(self);
    connection.woken_ = true;
    return 0;
}

}  // namespace orva3::sftp
