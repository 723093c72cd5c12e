#pragma once
// One client's SSH connection up to its SFTP channel, through libssh's
// server API: the key exchange, the authentication (each password and each
// key asked of an SshAuthority, the server's accounts), then one session
// channel and its request for the "sftp" subsystem. A shell, a command
// (the old scp protocol runs "scp -t" or "scp -f") or any other subsystem
// is refused with a message the client prints, and the connection ends.
//
// Waits: each step waits at most its deadline, and a wake socket another
// thread writes to (the session's end asked for) ends the wait at once.
//
// Threads: the session's own; the wake socket's writer may be any.
#include <memory>
#include <string>

#include "orva3/sftp/SshKeys.h"

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_event_struct;
struct ssh_key_struct;
struct ssh_message_struct;

namespace orva3::sftp {

// Who decides a login: the server's accounts.
class SshAuthority {
public:
    enum class Answer {
        ACCEPTED,  // logged in
        REFUSED,   // not this time; the client may try again
        ENDS,      // the connection ends (a banned address, a limit)
        PARTIAL,   // the password or key was right; nextMethod() is asked next
    };
    virtual ~SshAuthority() = default;
    virtual Answer password(const std::string& user, const std::string& password) = 0;
    // A key offered before it is proven (the client asks whether to sign
    // with it): whether the account would take it. No login yet.
    virtual bool wouldTakeKey(const std::string& user, const SshKeys::Facts& key) = 0;
    // A key offered before it is proven that the account would not take:
    // a guess at which key opens it, scored as the address's offence.
    virtual void keyRefused(const std::string& user, const SshKeys::Facts& key) = 0;
    // A key whose signature libssh has checked.
    virtual Answer key(const std::string& user, const SshKeys::Facts& key) = 0;
    // The code asked for after a PARTIAL answer (keyboard-interactive), for
    // the user whose password or key was right. PARTIAL counts as REFUSED.
    virtual Answer code(const std::string& user, const std::string& code) = 0;
    // The method the last PARTIAL answer asks next: "keyboard-interactive"
    // (the code), "password" or "publickey" (an account's next step).
    virtual std::string nextMethod() const { return "keyboard-interactive"; }
};

class SshConnection {
public:
    // Failed authentications a connection may make before it is ended (a
    // key offered and not taken is no failure: a client tries its keys).
    static constexpr int MOST_FAILURES = 6;
    // Keys offered and not taken that a connection may make before it is
    // ended: a client tries the few keys it holds, a prober tries many.
    static constexpr int MOST_REFUSED_KEYS = 10;
    // What a shell, a command or another subsystem is told.
    static const char* const SFTP_ONLY;
    // The prompt of a second factor's code (keyboard-interactive).
    static const char* const CODE_PROMPT;

    enum class Outcome {
        DONE,      // the step is done
        REFUSED,   // authentication: too many failures or keys refused; channel: a shell or command refused
        ENDS,      // the authority ended it
        TIMED_OUT,
        LOST,      // the client went, or libssh failed
        WOKEN,     // the wake socket rang
    };

    // Takes the session over (libssh's, from SshListener::accept). wake: a
    // socket whose bytes end every wait (-1: none).
    SshConnection(ssh_session_struct* session, int wake);
    ~SshConnection();
    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    // The key exchange; every later blocking call of libssh waits at most
    // milliseconds (then the connection counts as lost).
    Outcome exchangeKeys(int milliseconds);
    // Authentication by the methods offered (at least one), until it is
    // done, refused, or the deadline passes.
    Outcome authenticate(SshAuthority& authority, bool password, bool publicKey, int milliseconds);
    // The session channel with the sftp subsystem. REFUSED: a shell or
    // command was asked for and told SFTP_ONLY; refusedRequest says what
    // ("shell", "exec scp -t /x", "subsystem foo").
    Outcome openSftp(int milliseconds);
    const std::string& refusedRequest() const { return refused_; }

    // What the connection agreed on and who the client says it is.
    std::string clientVersion() const;
    std::string cipher() const;
    // The user name of the last authentication tried, and how the login
    // went: "password", or "publickey" with the key's facts, or the
    // methods of each step in order ("publickey,password", with
    // ",keyboard-interactive" last when a code was asked).
    const std::string& user() const { return user_; }
    const std::string& method() const { return method_; }
    const SshKeys::Facts& key() const { return key_; }

    ssh_session_struct* session() const { return session_; }
    ssh_channel_struct* channel() const { return channel_; }
    // The descriptor libssh reads and writes.
    int descriptor() const;
    // Ends the connection, telling the client why (a DISCONNECT with the
    // reason; nothing when it is gone already).
    void disconnect(const std::string& reason);
    // The client ended its channel: the subsystem's exit status (0), then
    // the channel's end; the client closes the connection itself.
    void closeChannel();
    // Waits until the client ends the connection, the wake socket is heard
    // or milliseconds have passed.
    void awaitClientEnd(int milliseconds);

private:
    // One round of libssh's events, waiting at most until the deadline
    // (GetTickCount64), the wake socket heard too.
    Outcome pollUntil(unsigned long long deadline);
    void refuseChannel();

    static int onPassword(ssh_session_struct* session, const char* user, const char* password, void* self);
    static int onKey(ssh_session_struct* session, const char* user, ssh_key_struct* key, char state, void* self);
    // Whether a login by the method is taken now: any before a step was
    // right; after one, only the method asked next, for the same user.
    bool asks(const char* method, const char* user) const;
    // libssh's answer to a login by the method that the authority answered.
    int answerLogin(SshAuthority::Answer answer, const char* method);
    // Keyboard-interactive, which libssh's server callbacks do not take: the
    // code's prompt, then its answer. Other messages get libssh's default.
    static int onMessage(ssh_session_struct* session, ssh_message_struct* message, void* self);
    int answerCode(ssh_message_struct* message);
    static ssh_channel_struct* onChannelOpen(ssh_session_struct* session, void* self);
    static int onSubsystem(ssh_session_struct* session, ssh_channel_struct* channel, const char* name, void* self);
    static int onExec(ssh_session_struct* session, ssh_channel_struct* channel, const char* command, void* self);
    static int onShell(ssh_session_struct* session, ssh_channel_struct* channel, void* self);
    static int onPty(ssh_session_struct* session, ssh_channel_struct* channel, const char* term, int width,
                     int height, int pxwidth, int pxheight, void* self);
    static int onEnv(ssh_session_struct* session, ssh_channel_struct* channel, const char* name, const char* value,
                     void* self);
    static int onWake(int descriptor, int events, void* self);

    ssh_session_struct* session_;
    ssh_event_struct* event_ = nullptr;
    ssh_channel_struct* channel_ = nullptr;
    int wake_;
    bool woken_ = false;
    // libssh keeps pointers to these for as long as the session and the
    // channel live.
    struct Callbacks;
    std::unique_ptr<Callbacks> callbacks_;

    SshAuthority* authority_ = nullptr;
    bool authenticated_ = false;
    bool ended_ = false;
    int failures_ = 0;
    int refusedKeys_ = 0;
    // The methods that were right so far, in order, while another is asked
    // (next_: "keyboard-interactive", "password" or "publickey").
    std::string partial_;
    std::string next_;
    std::string user_;
    std::string method_;
    SshKeys::Facts key_;
    bool sftpRequested_ = false;
    std::string refused_;
};

}  // namespace orva3::sftp
