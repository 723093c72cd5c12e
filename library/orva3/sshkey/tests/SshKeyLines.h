#pragma once
// Public key lines for the tests of SshKeyText and of the SFTP engine's
// keys: keys made by OpenSSH's ssh-keygen in a temporary folder (once per
// test program), each with the fingerprint `ssh-keygen -l -E sha256` shows,
// and lines made from their blobs in forms that OpenSSH never writes. Each
// says what SshKeyText answers: taken, or the reason it refuses.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orva3/convert/CodecBase64.h"

namespace sshkeytest {

inline constexpr const char* NOT_TAKEN = "a key of this type is not taken (Ed25519, ECDSA or RSA of 2048 bits or more)";
inline constexpr const char* SHORT_RSA = "an RSA key needs at least 2048 bits";
inline constexpr const char* PRIVATE = "this is a private key: give its public half (the .pub file)";

inline std::string unread(const std::string& type)
{
    return "the key's Base64 does not read as a " + type + " key";
}

inline std::string mismatch(const std::string& blobType, const std::string& lineType)
{
    return "the key is a " + blobType + " key, the line says " + lineType;
}

// A key ssh-keygen made.
struct KeygenKey {
    std::string name;         // "ed25519", "rsa-1024", "ed25519-cert"...
    std::string privateFile;  // its private key file ("" for a certificate)
    std::string line;         // its .pub file's line
    std::string fingerprint;  // as ssh-keygen -l -E sha256 shows it
    std::string reason;       // "" when SshKeyText takes it, else its refusal
};

// A line in a form OpenSSH never writes.
struct MadeLine {
    std::string name;
    std::string line;
    std::string reason;  // "" when SshKeyText takes it
    // libssh, the engine's library, takes it as a key of the line's type
    // (a form it reads but OpenSSH never writes, whose fingerprint would
    // differ from the key a client offers): refused here on purpose.
    bool libsshTakes = false;
};

class KeygenFolder {
public:
    KeygenFolder()
    {
        std::string pattern = std::filesystem::temp_directory_path() / "orva-sshkey-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    }
    ~KeygenFolder()
    {
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }
    KeygenFolder(const KeygenFolder&) = delete;
    KeygenFolder& operator=(const KeygenFolder&) = delete;

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

// ssh-keygen with the arguments (the folder's paths hold no blank or
// quote); its standard output, or false when it fails.
inline bool keygen(const std::string& arguments, std::string& output)
{
    FILE* pipe = popen(("ssh-keygen " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return false;
    output.clear();
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string firstLineOf(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The second word of `ssh-keygen -l` ("256 SHA256:... comment (ED25519)").
inline std::string keygenFingerprint(const std::string& publicFile)
{
    std::string shown;
    if (!keygen("-l -E sha256 -f " + publicFile, shown)) return std::string();
    std::istringstream words(shown);
    std::string bits, fingerprint;
    words >> bits >> fingerprint;
    return fingerprint;
}

// The keys the tests ask for, each made at its first use.
class KeygenKeys {
public:
    // The key of the name (one of names()); null when ssh-keygen made
    // none (it may no longer make DSA keys).
    const KeygenKey* key(const std::string& name)
    {
        for (const KeygenKey& key : made_)
            if (key.name == name) return &key;
        if (folder_.folder().empty()) return nullptr;
        std::string output;
        const std::string file = folder_.folder() + "/" + name;
        if (name == "ed25519-cert") {
            // A certificate of the Ed25519 key, signed by a CA of its own.
            const std::string ca = folder_.folder() + "/ca";
            const KeygenKey* subject = key("ed25519");
            if (subject == nullptr || !keygen("-t ed25519 -q -N '' -f " + ca, output) ||
                !keygen("-q -s " + ca + " -I orva -n alice " + subject->privateFile + ".pub", output))
                return nullptr;
            const std::string certificate = subject->privateFile + "-cert.pub";
            made_.push_back({name, "", firstLineOf(certificate), keygenFingerprint(certificate), NOT_TAKEN});
            return &made_.back();
        }
        for (const Row& row : ROWS) {
            if (row.name != name) continue;
            if (!keygen(std::string(row.arguments) + " -q -N '' -C 'made for " + name + "' -f " + file, output))
                return nullptr;
            made_.push_back({name, file, firstLineOf(file + ".pub"), keygenFingerprint(file + ".pub"), row.reason});
            return &made_.back();
        }
        return nullptr;
    }

    static std::vector<std::string> names()
    {
        std::vector<std::string> names;
        for (const Row& row : ROWS) names.push_back(row.name);
        names.push_back("ed25519-cert");
        return names;
    }

private:
    struct Row {
        const char* name;
        const char* arguments;
        const char* reason;
    };
    static constexpr Row ROWS[] = {
        {"ed25519", "-t ed25519", ""},
        {"ecdsa-256", "-t ecdsa -b 256", ""},
        {"ecdsa-384", "-t ecdsa -b 384", ""},
        {"ecdsa-521", "-t ecdsa -b 521", ""},
        {"rsa-2048", "-t rsa -b 2048", ""},
        {"rsa-3072", "-t rsa -b 3072", ""},
        {"rsa-1024", "-t rsa -b 1024", SHORT_RSA},
        {"dsa", "-t dsa", NOT_TAKEN},
    };

    KeygenFolder folder_;
    // A deque's elements stay where they are as it grows.
    std::deque<KeygenKey> made_;
};

inline const KeygenKey* keygenKey(const std::string& name)
{
    static KeygenKeys keys;
    return keys.key(name);
}

// Every key ssh-keygen makes.
inline std::vector<KeygenKey> keygenKeys()
{
    std::vector<KeygenKey> keys;
    for (const std::string& name : KeygenKeys::names())
        if (const KeygenKey* key = keygenKey(name)) keys.push_back(*key);
    return keys;
}

// A line's second word.
inline std::string base64Of(const std::string& line)
{
    const std::size_t start = line.find(' ') + 1;
    return line.substr(start, line.find(' ', start) - start);
}

// A blob's strings, and blobs put together from them.
inline std::vector<std::string> fieldsOf(const std::string& line)
{
    const std::vector<unsigned char> blob = orva3::convert::CodecBase64::decode(base64Of(line));
    std::vector<std::string> fields;
    for (std::size_t at = 0; at + 4 <= blob.size();) {
        const std::size_t length = (std::size_t{blob[at]} << 24) | (std::size_t{blob[at + 1]} << 16) |
                                   (std::size_t{blob[at + 2]} << 8) | blob[at + 3];
        fields.emplace_back(blob.begin() + at + 4, blob.begin() + at + 4 + length);
        at += 4 + length;
    }
    return fields;
}

inline std::string wire(const std::vector<std::string>& fields)
{
    std::string blob;
    for (const std::string& field : fields) {
        const std::size_t length = field.size();
        blob += {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                 static_cast<char>(length)};
        blob += field;
    }
    return blob;
}

inline std::string lineOf(const std::string& type, const std::string& blob)
{
    return type + " " + orva3::convert::CodecBase64::encode(std::vector<unsigned char>(blob.begin(), blob.end())) +
           " made";
}

// Lines made from the keygen keys' blobs; empty when those are missing.
inline std::vector<MadeLine> madeLines()
{
    const KeygenKey* ed = keygenKey("ed25519");
    const KeygenKey* p256 = keygenKey("ecdsa-256");
    const KeygenKey* p384 = keygenKey("ecdsa-384");
    const KeygenKey* rsa = keygenKey("rsa-2048");
    if (ed == nullptr || p256 == nullptr || p384 == nullptr || rsa == nullptr) return {};
    const std::vector<std::string> edFields = fieldsOf(ed->line);      // type, key
    const std::vector<std::string> p256Fields = fieldsOf(p256->line);  // type, curve, point
    const std::vector<std::string> p384Fields = fieldsOf(p384->line);
    const std::vector<std::string> rsaFields = fieldsOf(rsa->line);  // type, e, n
    const std::string edBlob = wire(edFields);
    const std::string& point = p256Fields[2];
    std::string offCurve = point;
    offCurve.back() = static_cast<char>(offCurve.back() ^ 1);
    // The compressed form: 02 or 03 by y's parity, then x.
    const std::string compressed = std::string(1, static_cast<char>(2 + (point.back() & 1))) + point.substr(1, 32);
    const std::string edBase64 = base64Of(ed->line);
    // A P-256 blob is 104 bytes: its Base64 ends in one "=".
    const std::string p256Base64 = base64Of(p256->line);
    const std::string unpadded = p256Base64.substr(0, p256Base64.find('='));
    const std::string sk = "sk-ssh-ed25519@openssh.com";
    const std::string skEcdsa = "sk-ecdsa-sha2-nistp256@openssh.com";
    return {
        {"a type ssh-keygen does not know", "ssh-ed448 " + edBase64 + " x", "not a public key type: ssh-ed448"},
        {"one word", edBase64, "a public key line is its type, its Base64 and a comment: " + edBase64.substr(0, 40)},
        {"an Ed25519 line over an RSA blob", lineOf("ssh-ed25519", wire(rsaFields)), unread("ssh-ed25519")},
        {"a P-256 line over a P-384 blob", lineOf("ecdsa-sha2-nistp256", wire(p384Fields)),
         mismatch("ecdsa-sha2-nistp384", "ecdsa-sha2-nistp256")},
        {"libssh's alias rsa", lineOf("rsa", wire(rsaFields)), mismatch("ssh-rsa", "rsa")},
        {"libssh's alias ecdsa", lineOf("ecdsa", wire(p256Fields)), mismatch("ecdsa-sha2-nistp256", "ecdsa")},
        {"an Ed25519 blob that names itself ssh-rsa", lineOf("ssh-ed25519", wire({"ssh-rsa", edFields[1]})),
         mismatch("ssh-rsa", "ssh-ed25519"), true},
        {"a P-384 key in a blob that names itself P-256",
         lineOf("ecdsa-sha2-nistp384", wire({"ecdsa-sha2-nistp256", "nistp384", p384Fields[2]})),
         mismatch("ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384"), true},
        {"bytes after the key", lineOf("ssh-ed25519", edBlob + std::string(4, '\0')), unread("ssh-ed25519"), true},
        {"a compressed point", lineOf("ecdsa-sha2-nistp256", wire({p256Fields[0], "nistp256", compressed})),
         unread("ecdsa-sha2-nistp256"), true},
        {"the point at infinity", lineOf("ecdsa-sha2-nistp256", wire({p256Fields[0], "nistp256", std::string(1, '\0')})),
         unread("ecdsa-sha2-nistp256"), true},
        {"a point off the curve", lineOf("ecdsa-sha2-nistp256", wire({p256Fields[0], "nistp256", offCurve})),
         unread("ecdsa-sha2-nistp256")},
        {"a curve of no such name", lineOf("ecdsa-sha2-nistp256", wire({p256Fields[0], "nistp999", point})),
         unread("ecdsa-sha2-nistp256")},
        {"a modulus with a byte it does not need",
         lineOf("ssh-rsa", wire({"ssh-rsa", rsaFields[1], std::string(1, '\0') + rsaFields[2]})), unread("ssh-rsa"), true},
        {"a modulus that reads as negative", lineOf("ssh-rsa", wire({"ssh-rsa", rsaFields[1], rsaFields[2].substr(1)})),
         unread("ssh-rsa"), true},
        {"an Ed25519 key of 31 bytes", lineOf("ssh-ed25519", wire({"ssh-ed25519", edFields[1].substr(1)})),
         unread("ssh-ed25519")},
        {"Base64 without its padding", "ecdsa-sha2-nistp256 " + unpadded + " x", unread("ecdsa-sha2-nistp256")},
        {"Base64 that is none", "ssh-ed25519 AAAA!!!!AAAA x", unread("ssh-ed25519")},
        {"a truncated blob", lineOf("ssh-rsa", wire(rsaFields).substr(0, 100)), unread("ssh-rsa")},
        {"a security key (sk-) Ed25519", lineOf(sk, wire({sk, edFields[1], "ssh:"})), NOT_TAKEN},
        {"a security key (sk-) ECDSA", lineOf(skEcdsa, wire({skEcdsa, "nistp256", point, "ssh:"})), NOT_TAKEN},
        {"a security key without its application", lineOf(sk, wire({sk, edFields[1]})), unread(sk)},
    };
}

}  // namespace sshkeytest
