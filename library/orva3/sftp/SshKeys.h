#pragma once
// The keys of SSH, through libssh: the server's host keys (made once, kept
// in files readable by their owner alone, shown by their fingerprints) and
// the public keys an account may log in with (one OpenSSH public key line
// each, "ssh-ed25519 AAAA... comment", known by their fingerprints).
//
// A fingerprint is OpenSSH's form: "SHA256:" and the unpadded Base64 of the
// SHA-256 of the key's blob, as `ssh-keygen -l` and the client's first
// connection show it.
//
// Paths are the system's form ("C:\srv\orva\cnf\ssh_host_ed25519_key").
//
// Threads: any; nothing is shared.
#include <string>
#include <vector>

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

    // What a key is.
    struct Facts {
        std::string type;         // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa"...
        std::string fingerprint;  // "SHA256:..."
        std::string comment;      // a public key line's comment ("" none)
        // A public key line in its kept form: type, Base64 and the comment,
        // one blank between them.
        std::string line;
    };

    // Makes a host key of the type (one of HOST_*) at the path, readable
    // by its owner alone; never over a file that is there. False, with
    // reason, when anything fails (nothing is left then).
    static bool makeHostKey(const std::string& path, const std::string& type, std::string& reason);
    // The facts of the host key (a private key file) at the path; false,
    // with reason, when it does not read as one the server may use.
    static bool readHostKey(const std::string& path, Facts& facts, std::string& reason);

    // One public key line (an authorized_keys line without options) as an
    // account keeps it. Refused, with reason: anything else, a private key,
    // a DSA key, an RSA key below 2048 bits, a certificate.
    static bool readPublicKey(const std::string& line, Facts& facts, std::string& reason);
    // The lines of a text (an account's keys, a file of them), each read;
    // blank lines and "#" comments skipped. False, with reason naming the
    // line, at the first that does not read.
    static bool readPublicKeys(const std::string& text, std::vector<Facts>& keys, std::string& reason);
    // The type and fingerprint of a key libssh holds (a client's offered
    // key); usable tells whether the server takes one of its kind.
    static Facts factsOf(ssh_key_struct* key, bool& usable);
};

}  // namespace orva3::sftp
