#pragma once
// The public key blob of an OpenSSH public key line, read by its documented
// encoding: length-prefixed strings and mpints, nothing more (RFC 4251
// section 5). First the blob's own type name, then the fields of its kind:
//   ssh-rsa              e, n as mpints                    (RFC 4253 6.6)
//   ecdsa-sha2-<curve>   the curve's name, the point Q     (RFC 5656 3.1)
//   ssh-ed25519          the 32-byte public key            (RFC 8709 4)
//   ssh-dss              p, q, g, y                        (RFC 4253 6.6)
//   sk-* (security keys) the key's fields, then the application
//   *-cert-v01@...       a nonce, then the key's fields, then the rest of
//                        the certificate, which is not read here
//
// The types are those libssh, the SFTP engine, reads from a line, aliases
// included ("rsa", "ecdsa"...): the line's type picks the kind the fields
// are read as, as libssh's reading does. What libssh takes of these fields
// is taken here too (a point must lie on the curve named, a security key
// needs its application); whether the key is one the server takes is the
// caller's question (SshKeyText).
//
// Threads: any; nothing is shared.
#include <string>
#include <vector>

namespace orva3::sshkey {

class SshKeyBlob {
public:
    SshKeyBlob() = delete;

    enum class Kind { RSA, DSA, ECDSA, ED25519, SK_ECDSA, SK_ED25519 };

    // A type name a line may give.
    struct Type {
        const char* name;  // "ssh-ed25519", "rsa", "ssh-rsa-cert-v01@openssh.com"...
        Kind kind;
        bool certificate;
    };
    // The type of the name; null when libssh knows no such type.
    static const Type* typeNamed(const std::string& name);

    struct Read {
        // The blob's first string, as it stands.
        std::string ownType;
        // What the fields are, by the name the wire gives it
        // ("ecdsa-sha2-nistp384" from the curve the blob names).
        std::string name;
        // ssh-rsa: the bits of the modulus.
        int rsaBits = 0;
        // As OpenSSH writes the key, so that its hash is the fingerprint
        // of the key a client offers: nothing after the fields, mpints
        // positive and minimal, the point uncompressed. Told for the kinds
        // the server takes (RSA, ECDSA, Ed25519, no certificate).
        bool canonical = false;
    };
    // Reads the blob as a key of the type; false when its fields do not
    // read as that kind's.
    static bool read(const std::vector<unsigned char>& blob, const Type& type, Read& read);
};

}  // namespace orva3::sshkey
