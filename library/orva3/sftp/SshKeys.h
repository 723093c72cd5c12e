#pragma once
// The keys of SSH, through libssh: the server's host keys (made once, kept
// in files readable by their owner alone, shown by their fingerprints) and
// the public keys an account may log in with (one OpenSSH public key line
// each, "ssh-ed25519 AAAA... comment", known by their fingerprints).
//
// Which keys the server takes, and their facts, are SshKeyText's
// (orva3/sshkey): a host key and a client's offered key are read as the
// public key line libssh writes of them, so that an account's line, a
// client's key and a host key are judged and fingerprinted by one reader.
//
// Paths are the system's form ("C:\srv\orva\cnf\ssh_host_ed25519_key").
//
// Threads: any; nothing is shared.
#include <string>
#include <vector>

#include "orva3/sshkey/SshKeyText.h"

struct ssh_key_struct;

namespace orva3::sftp {

class SshKeys {
public:
    SshKeys() = delete;

    // The host key types the server makes: Ed25519 and ECDSA on P-256
    // always, RSA of 3072 bits where clients ask for one.
    static const char* const HOST_ED25519;  // "ed25519"
    static const char* const HOST_ECDSA;    // "ecdsa-p256"
    static const char* const HOST_RSA;      // "rsa-3072"

    // What a key is (type, fingerprint, comment, kept line).
    using Facts = sshkey::SshKeyText::Facts;

    // Makes a host key of the type (one of HOST_*) at the path, readable
    // by its owner alone; never over a file that is there. False, with
    // reason, when anything fails (nothing is left then).
    static bool makeHostKey(const std::string& path, const std::string& type, std::string& reason);
    // The facts of the host key (a private key file) at the path; false,
    // with reason, when it does not read as one the server may use.
    static bool readHostKey(const std::string& path, Facts& facts, std::string& reason);

    // One public key line, and the lines of a text: SshKeyText's reading.
    static bool readPublicKey(const std::string& line, Facts& facts, std::string& reason)
    {
        return sshkey::SshKeyText::readPublicKey(line, facts, reason);
    }
    static bool readPublicKeys(const std::string& text, std::vector<Facts>& keys, std::string& reason)
    {
        return sshkey::SshKeyText::readPublicKeys(text, keys, reason);
    }
    // The type and fingerprint of a key libssh holds (a client's offered
    // key); usable tells whether the server takes it (when not, only its
    // type is told).
    static Facts factsOf(ssh_key_struct* key, bool& usable);
};

}  // namespace orva3::sftp
