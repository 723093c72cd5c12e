#pragma once
// The public keys an account may log in with over SFTP, as text: one
// OpenSSH public key line each ("ssh-ed25519 AAAA... comment", an
// authorized_keys line without options), known by their fingerprints. The
// records, the admin command, the settings window and the SFTP engine read
// them here alike, so that what one takes the others take, and the records
// need no SSH library.
//
// The server takes Ed25519, ECDSA on P-256, P-384 and P-521, and RSA of
// 2048 bits or more. It refuses DSA (broken), shorter RSA, certificates and
// security-key (sk-) types, which the engine cannot check here.
//
// A fingerprint is OpenSSH's form: "SHA256:" and the unpadded Base64 of the
// SHA-256 of the key's blob, as `ssh-keygen -l -E sha256` and a client's
// first connection show it.
//
// Threads: any; nothing is shared.
#include <string>
#include <vector>

namespace orva3::sshkey {

class SshKeyText {
public:
    SshKeyText() = delete;

    // What a key is.
    struct Facts {
        std::string type;         // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa"...
        std::string fingerprint;  // "SHA256:..."
        std::string comment;      // a public key line's comment ("" none)
        // A public key line in its kept form: type, Base64 and the comment,
        // one blank between them.
        std::string line;
    };

    // One public key line as an account keeps it. Refused, with reason:
    // anything else (a private key, a type libssh does not know, Base64 or
    // a blob that does not read as the type, a blob of another type), a
    // key of a type the server does not take, RSA below 2048 bits. The
    // comment is kept in printable ASCII: records and account files hold
    // another encoding than a key file may.
    static bool readPublicKey(const std::string& line, Facts& facts, std::string& reason);
    // The lines of a text (an account's keys, a file of them), each read;
    // blank lines and "#" comments skipped. False, with reason naming the
    // line, at the first that does not read.
    static bool readPublicKeys(const std::string& text, std::vector<Facts>& keys, std::string& reason);
};

}  // namespace orva3::sshkey
