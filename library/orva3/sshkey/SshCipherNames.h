#pragma once
// The ciphers the SFTP engine can offer, by the names sftp.xml's list gives
// them: libssh's (0.10), whose listener the list is handed to as it
// stands. Here so that the settings are checked without the SSH library;
// the engine's tests hold the table to what libssh takes.
//
// Threads: any; constant.
#include <span>
#include <string>

namespace orva3::sshkey {

class SshCipherNames {
public:
    SshCipherNames() = delete;

    // Every name libssh knows, its defaults (AES-GCM, ChaCha20-Poly1305,
    // AES-CTR) first, then the CBC ciphers it offers only when asked.
    static std::span<const char* const> names();
    static bool isKnown(const std::string& name);
    // Whether libssh takes a comma-separated list for a listener: empty
    // (its defaults), or a list that names at least one cipher it knows.
    // Names it does not know are left out of the offer, as libssh does;
    // a list of none is refused.
    static bool takesList(const std::string& list);
};

}  // namespace orva3::sshkey
