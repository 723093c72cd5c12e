#include "orva3/sftp/SshListener.h"

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <win32/path.h>

#include "orva3/sftp/SshLibrary.h"

namespace orva3::sftp {

namespace {

// The server's own name in its version line ("SSH-2.0-OrvaFtpServer").
const char* const BANNER = "OrvaFtpServer";

ssh_bind newBind()
{
    SshLibrary::start();
    ssh_bind bind = ssh_bind_new();
    if (bind == nullptr) return nullptr;
    // The system's libssh configuration is not ours to follow.
    const bool process = false;
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &process);
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BANNER, BANNER);
    return bind;
}

}  // namespace

SshListener::SshListener() = default;

SshListener::~SshListener()
{
    if (bind_ != nullptr) ssh_bind_free(bind_);
}

bool SshListener::knowsCiphers(const std::string& ciphers)
{
    if (ciphers.empty()) return true;
    ssh_bind bind = newBind();
    if (bind == nullptr) return false;
    const bool known = ssh_bind_options_set(bind, SSH_BIND_OPTIONS_CIPHERS_C_S, ciphers.c_str()) == SSH_OK &&
                       ssh_bind_options_set(bind, SSH_BIND_OPTIONS_CIPHERS_S_C, ciphers.c_str()) == SSH_OK;
    ssh_bind_free(bind);
    return known;
}

bool SshListener::configure(const Settings& settings, std::string& reason)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (bind_ != nullptr) {
        ssh_bind_free(bind_);
        bind_ = nullptr;
    }
    hostKeys_.clear();
    settings_ = settings;
    bind_ = newBind();
    if (bind_ == nullptr) {
        reason = "libssh made no listener";
        return false;
    }
    for (const std::string& file : settings.hostKeyFiles) {
        SshKeys::Facts facts;
        if (!SshKeys::readHostKey(file, facts, reason)) return false;
        std::string linuxPath;
        win32::toLinuxPath(file, linuxPath);
        ssh_key key = nullptr;
        if (ssh_pki_import_privkey_file(linuxPath.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
            reason = "no private key reads from " + linuxPath;
            return false;
        }
        // The bind takes the key over.
        if (ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
            ssh_key_free(key);
            reason = "libssh does not take the host key " + linuxPath;
            return false;
        }
        hostKeys_.push_back(facts);
    }
    if (hostKeys_.empty()) {
        reason = "no host key";
        return false;
    }
    if (!settings.ciphers.empty() &&
        (ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_CIPHERS_C_S, settings.ciphers.c_str()) != SSH_OK ||
         ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_CIPHERS_S_C, settings.ciphers.c_str()) != SSH_OK)) {
        reason = "libssh knows none of the ciphers " + settings.ciphers;
        return false;
    }
    return true;
}

ssh_session_struct* SshListener::accept(int connection) const
{
    std::lock_guard<std::mutex> guard(lock_);
    if (bind_ == nullptr) return nullptr;
    ssh_session session = ssh_new();
    if (session == nullptr) return nullptr;
    if (ssh_bind_accept_fd(bind_, session, connection) != SSH_OK) {
        ssh_free(session);
        return nullptr;
    }
    return session;
}

}  // namespace orva3::sftp
