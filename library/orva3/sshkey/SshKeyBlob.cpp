#include "orva3/sshkey/SshKeyBlob.h"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstddef>
#include <memory>

namespace orva3::sshkey {

namespace {

using Kind = SshKeyBlob::Kind;

// The names libssh's ssh_key_type_from_name knows (libssh 0.10).
constexpr SshKeyBlob::Type TYPES[] = {
    {"ssh-rsa", Kind::RSA, false},
    {"rsa", Kind::RSA, false},
    {"ssh-dss", Kind::DSA, false},
    {"dsa", Kind::DSA, false},
    {"ecdsa-sha2-nistp256", Kind::ECDSA, false},
    {"ecdsa-sha2-nistp384", Kind::ECDSA, false},
    {"ecdsa-sha2-nistp521", Kind::ECDSA, false},
    {"ecdsa", Kind::ECDSA, false},
    {"ssh-ecdsa", Kind::ECDSA, false},
    {"ssh-ed25519", Kind::ED25519, false},
    {"sk-ecdsa-sha2-nistp256@openssh.com", Kind::SK_ECDSA, false},
    {"sk-ssh-ed25519@openssh.com", Kind::SK_ED25519, false},
    {"ssh-rsa-cert-v01@openssh.com", Kind::RSA, true},
    {"ssh-dss-cert-v01@openssh.com", Kind::DSA, true},
    {"ecdsa-sha2-nistp256-cert-v01@openssh.com", Kind::ECDSA, true},
    {"ecdsa-sha2-nistp384-cert-v01@openssh.com", Kind::ECDSA, true},
    {"ecdsa-sha2-nistp521-cert-v01@openssh.com", Kind::ECDSA, true},
    {"ssh-ed25519-cert-v01@openssh.com", Kind::ED25519, true},
    {"sk-ecdsa-sha2-nistp256-cert-v01@openssh.com", Kind::SK_ECDSA, true},
    {"sk-ssh-ed25519-cert-v01@openssh.com", Kind::SK_ED25519, true},
};

constexpr std::size_t ED25519_KEY_BYTES = 32;
// SEC 1's form of an uncompressed point: 0x04, then x and y.
constexpr unsigned char UNCOMPRESSED_POINT = 0x04;

// The blob, string by string.
class Fields {
public:
    explicit Fields(const std::vector<unsigned char>& blob) : blob_(blob) {}

    // The next length-prefixed string; false when the blob holds none.
    bool next(std::vector<unsigned char>& field)
    {
        if (blob_.size() - at_ < 4) return false;
        const std::size_t length = (std::size_t{blob_[at_]} << 24) | (std::size_t{blob_[at_ + 1]} << 16) |
                                   (std::size_t{blob_[at_ + 2]} << 8) | blob_[at_ + 3];
        at_ += 4;
        if (length > blob_.size() - at_) return false;
        field.assign(blob_.begin() + static_cast<std::ptrdiff_t>(at_),
                     blob_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
        return true;
    }
    bool skip()
    {
        std::vector<unsigned char> field;
        return next(field);
    }
    bool atEnd() const { return at_ == blob_.size(); }

private:
    const std::vector<unsigned char>& blob_;
    std::size_t at_ = 0;
};

std::string textOf(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// An mpint as RFC 4251 writes one that is positive: no byte more than its
// value needs, and the top bit of the first clear.
bool isPositiveMpint(const std::vector<unsigned char>& number)
{
    if (number.empty() || (number[0] & 0x80) != 0) return false;
    return number[0] != 0 || (number.size() > 1 && (number[1] & 0x80) != 0);
}

// The bits of an unsigned big-endian number.
int bitsOf(const std::vector<unsigned char>& number)
{
    std::size_t first = 0;
    while (first < number.size() && number[first] == 0) ++first;
    if (first == number.size()) return 0;
    int bits = static_cast<int>(number.size() - first) * 8;
    for (unsigned char top = number[first]; (top & 0x80) == 0; top = static_cast<unsigned char>(top << 1)) --bits;
    return bits;
}

int curveOf(const std::string& name)
{
    if (name == "nistp256") return NID_X9_62_prime256v1;
    if (name == "nistp384") return NID_secp384r1;
    if (name == "nistp521") return NID_secp521r1;
    return NID_undef;
}

struct GroupFree {
    void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};
struct PointFree {
    void operator()(EC_POINT* point) const { EC_POINT_free(point); }
};

// Whether the octets decode as a point of the curve (libcrypto checks that
// it lies on it), in any of SEC 1's forms.
bool isPointOf(int curve, const std::vector<unsigned char>& octets)
{
    const std::unique_ptr<EC_GROUP, GroupFree> group(EC_GROUP_new_by_curve_name(curve));
    if (!group) return false;
    const std::unique_ptr<EC_POINT, PointFree> point(EC_POINT_new(group.get()));
    return point && EC_POINT_oct2point(group.get(), point.get(), octets.data(), octets.size(), nullptr) == 1;
}

bool readRsa(Fields& fields, SshKeyBlob::Read& read)
{
    std::vector<unsigned char> exponent;
    std::vector<unsigned char> modulus;
    if (!fields.next(exponent) || !fields.next(modulus)) return false;
    read.name = "ssh-rsa";
    read.rsaBits = bitsOf(modulus);
    read.canonical = isPositiveMpint(exponent) && isPositiveMpint(modulus);
    return true;
}

bool readEcdsa(Fields& fields, SshKeyBlob::Read& read)
{
    std::vector<unsigned char> curveName;
    std::vector<unsigned char> point;
    if (!fields.next(curveName) || !fields.next(point)) return false;
    const int curve = curveOf(textOf(curveName));
    if (curve == NID_undef || !isPointOf(curve, point)) return false;
    read.name = "ecdsa-sha2-" + textOf(curveName);
    // Not the point at infinity, nor a compressed or hybrid form.
    read.canonical = point[0] == UNCOMPRESSED_POINT;
    return true;
}

bool readEd25519(Fields& fields, SshKeyBlob::Read& read)
{
    std::vector<unsigned char> key;
    if (!fields.next(key) || key.size() != ED25519_KEY_BYTES) return false;
    read.name = "ssh-ed25519";
    read.canonical = true;
    return true;
}

bool readFields(Fields& fields, Kind kind, SshKeyBlob::Read& read)
{
    switch (kind) {
    case Kind::RSA:
        return readRsa(fields, read);
    case Kind::ECDSA:
        return readEcdsa(fields, read);
    case Kind::ED25519:
        return readEd25519(fields, read);
    case Kind::DSA:
        read.name = "ssh-dss";
        return fields.skip() && fields.skip() && fields.skip() && fields.skip();
    case Kind::SK_ECDSA:
        // The application ("ssh:") after the key's fields.
        if (!readEcdsa(fields, read) || !fields.skip()) return false;
        read.name = "sk-ecdsa-sha2-nistp256@openssh.com";
        return true;
    case Kind::SK_ED25519:
        if (!readEd25519(fields, read) || !fields.skip()) return false;
        read.name = "sk-ssh-ed25519@openssh.com";
        return true;
    }
    return false;
}

}  // namespace

const SshKeyBlob::Type* SshKeyBlob::typeNamed(const std::string& name)
{
    for (const Type& type : TYPES)
        if (name == type.name) return &type;
    return nullptr;
}

bool SshKeyBlob::read(const std::vector<unsigned char>& blob, const Type& type, Read& read)
{
    read = Read();
    Fields fields(blob);
    std::vector<unsigned char> ownType;
    if (!fields.next(ownType)) return false;
    read.ownType = textOf(ownType);
    if (type.certificate) {
        // Only the nonce and the key's own fields: the rest is the
        // certificate's, and a certificate is not taken in any case.
        read.name = type.name;
        Read key;
        return fields.skip() && readFields(fields, type.kind, key);
    }
    if (!readFields(fields, type.kind, read)) return false;
    read.canonical = read.canonical && fields.atEnd();
    return true;
}

}  // namespace orva3::sshkey
