#pragma once
// What every SSH connection of one listener shares: its host keys, the
// ciphers it offers and the authentication methods it takes, held in
// libssh's bind, which hands them to each new connection's session.
//
// Ciphers: empty leaves libssh's defaults (AES-GCM, ChaCha20-Poly1305 and
// AES-CTR with encrypt-then-MAC; nothing weak); a list narrows them. The
// system's libssh configuration is never read: the server's settings are
// the whole of it.
//
// Threads: configured once, before the sessions that use it are made;
// accept is called by any session thread (it copies the bind's settings
// into the new session under a lock). Shared by the sessions through a
// shared_ptr, so that a reload's new listener leaves the running sessions
// theirs.
#include <mutex>
#include <string>
#include <vector>

#include "orva3/sftp/SshKeys.h"

struct ssh_bind_struct;
struct ssh_session_struct;

namespace orva3::sftp {

class SshListener {
public:
    struct Settings {
        // The private key files (the system's form), at least one.
        std::vector<std::string> hostKeyFiles;
        // libssh's cipher names separated by commas; empty: its defaults.
        std::string ciphers;
        // The methods a client may authenticate by.
        bool password = true;
        bool publicKey = true;
    };

    SshListener();
    ~SshListener();
    SshListener(const SshListener&) = delete;
    SshListener& operator=(const SshListener&) = delete;

    // False, with reason, when no host key reads, a key file does not read
    // (named), or libssh knows none of the ciphers.
    bool configure(const Settings& settings, std::string& reason);
    // The host keys configured, in the order of the files.
    const std::vector<SshKeys::Facts>& getHostKeys() const { return hostKeys_; }
    bool offersPassword() const { return settings_.password; }
    bool offersPublicKey() const { return settings_.publicKey; }

    // A new libssh session for the connected socket, with the listener's
    // keys and algorithms; null when libssh refuses it. The caller owns it
    // (ssh_free) and runs its key exchange.
    ssh_session_struct* accept(int connection) const;

    // Whether libssh knows every cipher of a comma-separated list (empty:
    // the defaults, known).
    static bool knowsCiphers(const std::string& ciphers);

private:
    mutable std::mutex lock_;
    ssh_bind_struct* bind_ = nullptr;
    Settings settings_;
    std::vector<SshKeys::Facts> hostKeys_;
};

}  // namespace orva3::sftp
