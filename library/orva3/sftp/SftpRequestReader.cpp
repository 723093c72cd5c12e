#include "orva3/sftp/SftpRequestReader.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orva3/sftp/SftpInput.h"

namespace orva3::sftp {

namespace {

// The fields of one packet, read in order; a read past the end fails, and
// every later one too.
class Fields {
public:
    Fields(const unsigned char* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    bool ok() const { return ok_; }

    std::uint32_t u32()
    {
        if (!ok_ || length_ - at_ < 4) {
            cut();
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | bytes_[at_ + i];
        at_ += 4;
        return value;
    }

    std::uint64_t u64()
    {
        const std::uint64_t high = u32();
        return (high << 32) | u32();
    }

    // A string's bytes, as they are.
    ssh_string bytes()
    {
        const std::uint32_t length = u32();
        if (!ok_ || length_ - at_ < length) return cut();
        ssh_string value = ssh_string_new(length);
        if (value == nullptr) return cut();
        ssh_string_fill(value, bytes_ + at_, length);
        at_ += length;
        return value;
    }

    // A string that is a text (a path, a name): none with a zero byte, which
    // every reader of a C string would cut short.
    char* text()
    {
        const std::uint32_t length = u32();
        if (!ok_ || length_ - at_ < length) return cut();
        if (std::memchr(bytes_ + at_, '\0', length) != nullptr) return cut();
        char* value = static_cast<char*>(std::malloc(length + 1));
        if (value == nullptr) return cut();
        std::memcpy(value, bytes_ + at_, length);
        value[length] = '\0';
        at_ += length;
        return value;
    }

    // A second path where libssh keeps it (data), held to text's rule.
    ssh_string textBytes()
    {
        char* value = text();
        if (value == nullptr) return nullptr;
        const std::size_t length = std::strlen(value);
        ssh_string bytes = ssh_string_new(length);
        if (bytes != nullptr) ssh_string_fill(bytes, value, length);
        std::free(value);
        return bytes != nullptr ? bytes : cut();
    }

    // Attributes as version 3 frames them, in libssh's structure.
    sftp_attributes attributes()
    {
        auto* attributes = static_cast<sftp_attributes>(std::calloc(1, sizeof(sftp_attributes_struct)));
        if (attributes == nullptr) return cut();
        attributes->flags = u32();
        if ((attributes->flags & SSH_FILEXFER_ATTR_SIZE) != 0) attributes->size = u64();
        if ((attributes->flags & SSH_FILEXFER_ATTR_UIDGID) != 0) {
            attributes->uid = u32();
            attributes->gid = u32();
        }
        if ((attributes->flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0) attributes->permissions = u32();
        if ((attributes->flags & SSH_FILEXFER_ATTR_ACMODTIME) != 0) {
            attributes->atime = u32();
            attributes->mtime = u32();
            attributes->atime64 = attributes->atime;
            attributes->mtime64 = attributes->mtime;
        }
        if ((attributes->flags & SSH_FILEXFER_ATTR_EXTENDED) != 0) {
            // Pairs of a type and its data nobody here reads.
            for (std::uint32_t count = u32(); ok_ && count > 0; --count) {
                ssh_string_free(bytes());
                ssh_string_free(bytes());
            }
        }
        if (!ok_) {
            sftp_attributes_free(attributes);
            return nullptr;
        }
        return attributes;
    }

private:
    // The packet ends before its fields do.
    std::nullptr_t cut()
    {
        ok_ = false;
        return nullptr;
    }

    const unsigned char* bytes_;
    std::size_t length_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

bool named(const char* extension, const char* name) { return std::strcmp(extension, name) == 0; }

// An extension's arguments where libssh's answering functions and the
// handlers look for them.
void readExtension(Fields& fields, sftp_client_message message)
{
    const char* extension = message->submessage;
    if (named(extension, "posix-rename@openssh.com") || named(extension, "hardlink@openssh.com")) {
        message->filename = fields.text();
        message->data = fields.textBytes();
    } else if (named(extension, "statvfs@openssh.com") || named(extension, "expand-path@openssh.com") ||
               named(extension, "home-directory")) {
        message->filename = fields.text();
    } else if (named(extension, "lsetstat@openssh.com")) {
        message->filename = fields.text();
        message->attr = fields.attributes();
    } else if (named(extension, "fstatvfs@openssh.com") || named(extension, "fsync@openssh.com") ||
               named(extension, "copy-data")) {
        // copy-data's is the handle it reads from; its other arguments
        // follow.
        message->handle = fields.bytes();
    }
}

// The fields of the request's type.
void readFields(Fields& fields, sftp_client_message message)
{
    switch (message->type) {
    case SSH_FXP_OPEN:
        message->filename = fields.text();
        message->flags = fields.u32();
        message->attr = fields.attributes();
        break;
    case SSH_FXP_CLOSE:
    case SSH_FXP_FSTAT:
    case SSH_FXP_READDIR:
        message->handle = fields.bytes();
        break;
    case SSH_FXP_READ:
        message->handle = fields.bytes();
        message->offset = fields.u64();
        message->len = fields.u32();
        break;
    case SSH_FXP_WRITE:
        message->handle = fields.bytes();
        message->offset = fields.u64();
        message->data = fields.bytes();
        break;
    case SSH_FXP_LSTAT:
    case SSH_FXP_STAT:
    case SSH_FXP_OPENDIR:
    case SSH_FXP_REMOVE:
    case SSH_FXP_RMDIR:
    case SSH_FXP_REALPATH:
    case SSH_FXP_READLINK:
        message->filename = fields.text();
        break;
    case SSH_FXP_SETSTAT:
    case SSH_FXP_MKDIR:
        message->filename = fields.text();
        message->attr = fields.attributes();
        break;
    case SSH_FXP_FSETSTAT:
        message->handle = fields.bytes();
        message->attr = fields.attributes();
        break;
    case SSH_FXP_RENAME:
    case SSH_FXP_SYMLINK:
        message->filename = fields.text();
        message->data = fields.textBytes();
        break;
    case SSH_FXP_EXTENDED:
        message->submessage = fields.text();
        if (message->submessage != nullptr) readExtension(fields, message);
        break;
    default:
        // A type nobody serves: its id is all the answer needs.
        break;
    }
}

// A WRITE longer than this has its bytes read straight into its message.
constexpr std::uint32_t LARGE_WRITE = 4096;
// The longest handle such a WRITE names (the server's are much shorter);
// one longer is read the ordinary way.
constexpr std::uint32_t MOST_HANDLE = 256;

std::uint32_t u32At(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// A WRITE whose fields (its type, id, handle, offset and the bytes'
// length, fieldsLength in all) are in fields: its bytes read from the
// channel into the string its message keeps.
sftp_client_message readLargeWrite(sftp_session sftp, SftpInput& input, unsigned char* fields,
                                   std::uint32_t fieldsLength, bool& malformed, unsigned long long until)
{
    const std::uint32_t dataLength = u32At(fields + fieldsLength - 4);
    ssh_string data = ssh_string_new(dataLength);
    // Bytes that nothing can hold end the session, as a packet that cannot
    // be read does: the next packet would not be read from where it begins.
    if (data == nullptr || !input.readAll(ssh_string_data(data), dataLength, until)) {
        ssh_string_free(data);
        return nullptr;
    }
    // The fields as a WRITE of no bytes, then its bytes put in.
    std::memset(fields + fieldsLength - 4, 0, 4);
    sftp_client_message message = SftpRequestReader::parse(sftp, fields, fieldsLength, malformed);
    if (message == nullptr) {
        ssh_string_free(data);
        return nullptr;
    }
    ssh_string_free(message->data);
    message->data = data;
    return message;
}

}  // namespace

sftp_client_message SftpRequestReader::parse(sftp_session sftp, const unsigned char* packet, std::size_t length,
                                             bool& malformed)
{
    malformed = false;
    // A type and an id at least.
    if (packet == nullptr || length < 5) return nullptr;
    auto* message = static_cast<sftp_client_message>(std::calloc(1, sizeof(sftp_client_message_struct)));
    if (message == nullptr) return nullptr;
    message->sftp = sftp;
    message->type = packet[0];
    // The id as it came: libssh's answers write it back byte for byte.
    std::memcpy(&message->id, packet + 1, sizeof message->id);
    // Only an extension's handler reads the whole packet: a WRITE's copy
    // of it would be a second copy of its data.
    if (message->type == SSH_FXP_EXTENDED) {
        message->complete_message = ssh_buffer_new();
        if (message->complete_message == nullptr ||
            ssh_buffer_add_data(message->complete_message, packet + 1, static_cast<std::uint32_t>(length - 1)) != 0) {
            sftp_client_message_free(message);
            return nullptr;
        }
    }
    Fields fields(packet + 5, length - 5);
    readFields(fields, message);
    malformed = !fields.ok();
    return message;
}

sftp_client_message SftpRequestReader::read(sftp_session sftp, SftpInput& input, bool& malformed,
                                            unsigned long long until)
{
    malformed = false;
    unsigned char head[4];
    if (!input.readAll(head, sizeof head, until)) return nullptr;
    const std::uint32_t length = u32At(head);
    if (length < 5 || length > MOST_PACKET_BYTES) return nullptr;
    if (until != 0) until += length;
    static thread_local std::vector<unsigned char> packet;
    packet.resize(length);
    // A large WRITE's bytes go straight into the string its message keeps:
    // its fields before them are read first.
    std::uint32_t got = 0;
    if (length > LARGE_WRITE) {
        got = 9;
        if (!input.readAll(packet.data(), got, until)) return nullptr;
        const std::uint32_t handleLength = u32At(packet.data() + 5);
        if (packet[0] == SSH_FXP_WRITE && handleLength <= MOST_HANDLE && got + handleLength + 12 <= length) {
            if (!input.readAll(packet.data() + got, handleLength + 12, until)) return nullptr;
            got += handleLength + 12;
            const std::uint32_t dataLength = u32At(packet.data() + got - 4);
            if (dataLength == length - got) {
                // More of them are likely on their way: room for them.
                input.readAhead();
                return readLargeWrite(sftp, input, packet.data(), got, malformed, until);
            }
        }
    }
    if (!input.readAll(packet.data() + got, length - got, until)) return nullptr;
    return parse(sftp, packet.data(), length, malformed);
}

std::uint32_t SftpRequestReader::idOf(sftp_client_message message) { return ntohl(message->id); }

}  // namespace orva3::sftp
