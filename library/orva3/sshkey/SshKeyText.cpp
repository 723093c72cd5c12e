#include "orva3/sshkey/SshKeyText.h"

#include <openssl/evp.h>

#include "orva3/convert/CodecBase64.h"
#include "orva3/sshkey/SshKeyBlob.h"

namespace orva3::sshkey {

namespace {

constexpr int RSA_LEAST_BITS = 2048;

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Printable ASCII, each other byte as "_".
std::string printable(std::string text)
{
    for (char& c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) c = '_';
    }
    return text;
}

// The blob of the line's Base64: only text that is the padded Base64 of
// its bytes, as OpenSSH writes and reads it (the codec itself stops
// quietly at a fault). Empty when it is not.
std::vector<unsigned char> blobOf(const std::string& data)
{
    std::vector<unsigned char> blob = convert::CodecBase64::decode(data);
    if (convert::CodecBase64::encode(blob) != data) blob.clear();
    return blob;
}

// "SHA256:" and the unpadded Base64 of the blob's SHA-256; empty when
// libcrypto does not hash.
std::string fingerprintOf(const std::vector<unsigned char>& blob)
{
    std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(blob.data(), blob.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return std::string();
    digest.resize(length);
    std::string text = convert::CodecBase64::encode(digest);
    text.erase(text.find_last_not_of('=') + 1);
    return "SHA256:" + text;
}

// A key the server takes: no DSA (broken), no short RSA, no certificates or
// security-key types, which libssh's server side cannot check here.
bool isTaken(const SshKeyBlob::Type& type, const SshKeyBlob::Read& read, std::string& reason)
{
    if (type.certificate || type.kind == SshKeyBlob::Kind::DSA || type.kind == SshKeyBlob::Kind::SK_ECDSA ||
        type.kind == SshKeyBlob::Kind::SK_ED25519) {
        reason = "a key of this type is not taken (Ed25519, ECDSA or RSA of 2048 bits or more)";
        return false;
    }
    if (type.kind == SshKeyBlob::Kind::RSA && read.rsaBits < RSA_LEAST_BITS) {
        reason = "an RSA key needs at least 2048 bits";
        return false;
    }
    return true;
}

}  // namespace

bool SshKeyText::readPublicKey(const std::string& line, Facts& facts, std::string& reason)
{
    const std::string text = trimmed(line);
    // type, Base64, then the comment (which may hold blanks).
    const std::size_t typeEnd = text.find_first_of(" \t");
    if (typeEnd == std::string::npos) {
        reason = "a public key line is its type, its Base64 and a comment: " + text.substr(0, 40);
        return false;
    }
    const std::string type = text.substr(0, typeEnd);
    const std::size_t dataStart = text.find_first_not_of(" \t", typeEnd);
    const std::size_t dataEnd = text.find_first_of(" \t", dataStart);
    const std::string data = text.substr(dataStart, dataEnd == std::string::npos ? std::string::npos : dataEnd - dataStart);
    const std::string comment = dataEnd == std::string::npos ? std::string() : trimmed(text.substr(dataEnd));
    if (type.find("PRIVATE") != std::string::npos || text.find("PRIVATE KEY") != std::string::npos) {
        reason = "this is a private key: give its public half (the .pub file)";
        return false;
    }
    const SshKeyBlob::Type* known = SshKeyBlob::typeNamed(type);
    if (known == nullptr) {
        reason = "not a public key type: " + type;
        return false;
    }
    const std::string unread = "the key's Base64 does not read as a " + type + " key";
    const std::vector<unsigned char> blob = blobOf(data);
    SshKeyBlob::Read read;
    if (!SshKeyBlob::read(blob, *known, read)) {
        reason = unread;
        return false;
    }
    if (!isTaken(*known, read, reason)) return false;
    // The blob names its own type: a line whose first word says another
    // is not taken (an alias such as "rsa" included).
    for (const std::string& name : {read.name, read.ownType}) {
        if (name != type) {
            reason = "the key is a " + printable(name) + " key, the line says " + type;
            return false;
        }
    }
    // A blob in another form than OpenSSH's would be known by another
    // fingerprint than the key a client offers.
    if (!read.canonical) {
        reason = unread;
        return false;
    }
    const std::string fingerprint = fingerprintOf(blob);
    if (fingerprint.empty()) {
        reason = "libcrypto gave no SHA-256 of the key";
        return false;
    }
    facts.type = type;
    facts.fingerprint = fingerprint;
    facts.comment = printable(comment);
    facts.line = type + " " + data + (facts.comment.empty() ? std::string() : " " + facts.comment);
    return true;
}

bool SshKeyText::readPublicKeys(const std::string& text, std::vector<Facts>& keys, std::string& reason)
{
    keys.clear();
    std::size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = trimmed(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        ++number;
        if (!line.empty() && line[0] != '#') {
            Facts facts;
            std::string why;
            if (!readPublicKey(line, facts, why)) {
                reason = "line " + std::to_string(number) + ": " + why;
                return false;
            }
            keys.push_back(std::move(facts));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace orva3::sshkey
