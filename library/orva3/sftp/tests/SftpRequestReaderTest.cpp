// SftpRequestReader: every packet of a sane length becomes a message that
// libssh's answering functions take; a type or an extension nobody serves
// keeps its id for its answer, a packet cut short or a path holding a zero
// byte is malformed, never the session's end.
#include "orva3/sftp/SftpRequestReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace orva3::sftp {
namespace {

// Writes the most significant byte first, the order SFTP numbers have on the wire: shifts of 24,
// 16, 8 and 0 turn 0x01020304 into the bytes 01 02 03 04 whatever the host's own order.
std::string u32(std::uint32_t value)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    return bytes;
}

// The high half goes first; the second cast drops it and keeps the low 32 bits, so 7 becomes seven
// zero bytes and 07.
std::string u64(std::uint64_t value) { return u32(static_cast<std::uint32_t>(value >> 32)) + u32(static_cast<std::uint32_t>(value)); }

// An SFTP string is its length and then its bytes, with no terminator. The length comes from the
// std::string, so a value holding a zero byte is framed whole.
std::string text(const std::string& value) { return u32(static_cast<std::uint32_t>(value.size())) + value; }

// Messages are freed by libssh's own function, which releases the strings and attributes they own
// as well; unique_ptr does not call it for a null message.
struct Freed {
    void operator()(sftp_client_message message) const { sftp_client_message_free(message); }
};
using Message = std::unique_ptr<sftp_client_message_struct, Freed>;

// A packet of the type with id 0x01020304 and the fields.
Message parsed(unsigned char type, const std::string& fields, bool& malformed)
{
    // The packet starts at its type: the length that precedes it on the wire is not part of what
    // parse is given. These bytes die when this function returns, so the message can hold only
    // copies of them, never pointers into them.
    const std::string packet = std::string(1, static_cast<char>(type)) + u32(0x01020304) + fields;
    return Message(SftpRequestReader::parse(nullptr, reinterpret_cast<const unsigned char*>(packet.data()),
                                            packet.size(), malformed));
}

std::string bytesOf(ssh_string value)
{
    return value != nullptr ? std::string(static_cast<const char*>(ssh_string_data(value)), ssh_string_len(value))
                            : "<none>";
}

std::string textOf(const char* value) { return value != nullptr ? value : "<none>"; }

TEST(SftpRequestReader, TheDraftsRequestsCarryTheirFieldsAndTheIdComesBackAsItWent)
{
    // Starts true so that the first expectation of false holds only if parse writes the flag
    // itself.
    bool malformed = true;
    // Attributes follow their flags in the protocol's fixed order, not the order the flags are
    // named in: the 64-bit size comes before the 32-bit permissions.
    Message open = parsed(SSH_FXP_OPEN, text("/a.txt") + u32(SSH_FXF_WRITE | SSH_FXF_CREAT) +
                                            u32(SSH_FILEXFER_ATTR_PERMISSIONS | SSH_FILEXFER_ATTR_SIZE) + u64(7) +
                                            u32(0600),
                          malformed);
    ASSERT_NE(nullptr, open);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(0x01020304u, SftpRequestReader::idOf(open.get()));
    // Compared as memory, since the number's value depends on the host: a little-endian machine
    // sees 0x04030201 here, and idOf turns it back.
    EXPECT_EQ(0, std::memcmp(&open->id, "\x01\x02\x03\x04", 4)) << "kept as the wire has it, as libssh's answers write it";
    EXPECT_EQ("/a.txt", textOf(open->filename));
    EXPECT_EQ(nullptr, open->complete_message) << "only an extension's handler reads the whole packet";
    EXPECT_EQ(static_cast<std::uint32_t>(SSH_FXF_WRITE | SSH_FXF_CREAT), open->flags);
    ASSERT_NE(nullptr, open->attr);
    EXPECT_EQ(7u, open->attr->size);
    EXPECT_EQ(0600u, open->attr->permissions);

    Message read = parsed(SSH_FXP_READ, text("HANDLE01") + u64(0x7FFFFFFFFFFFFFFFULL) + u32(262144), malformed);
    ASSERT_NE(nullptr, read);
    EXPECT_FALSE(malformed);
    EXPECT_EQ("HANDLE01", bytesOf(read->handle));
    EXPECT_EQ(0x7FFFFFFFFFFFFFFFULL, read->offset);
    EXPECT_EQ(262144u, read->len);

    // The explicit count of 3 is needed: built from the literal alone, the string would end at its
    // zero byte and hold only "a".
    Message write = parsed(SSH_FXP_WRITE, text("H") + u64(3) + text(std::string("a\0b", 3)), malformed);
    ASSERT_NE(nullptr, write);
    EXPECT_FALSE(malformed) << "data may hold any byte";
    EXPECT_EQ(std::string("a\0b", 3), bytesOf(write->data));

    // The second path travels in the message's data field and is read through libssh's accessor,
    // as a C string.
    Message rename = parsed(SSH_FXP_RENAME, text("from") + text("to"), malformed);
    ASSERT_NE(nullptr, rename);
    EXPECT_EQ("to", textOf(sftp_client_message_get_data(rename.get())));

    // After the flags come the access time 1, the modification time 2, then a count of one
    // extended pair, "kind" and "data". Reading 2 as mtime shows that the two times are not
    // swapped.
    Message setstat = parsed(SSH_FXP_SETSTAT,
                             text("f") + u32(SSH_FILEXFER_ATTR_ACMODTIME | SSH_FILEXFER_ATTR_EXTENDED) + u32(1) +
                                 u32(2) + u32(1) + text("kind") + text("data"),
                             malformed);
    ASSERT_NE(nullptr, setstat);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(2u, setstat->attr->mtime);
}

TEST(SftpRequestReader, ExtensionsCarryTheirArgumentsWhereTheHandlersLook)
{
    struct Case {
        const char* name;
        std::string arguments;
        const char* filename;
        const char* data;
        const char* handle;
    };
    // For copy-data only the first handle lands in the message's field; its offsets, length and
    // second handle stay in the whole packet. An extension nobody serves leaves all three fields
    // unset, yet is not malformed.
    const Case cases[] = {
        {"posix-rename@openssh.com", text("a") + text("b"), "a", "b", "<none>"},
        {"hardlink@openssh.com", text("a") + text("b"), "a", "b", "<none>"},
        {"statvfs@openssh.com", text("/"), "/", "<none>", "<none>"},
        {"expand-path@openssh.com", text("~/x"), "~/x", "<none>", "<none>"},
        {"home-directory", text("alice"), "alice", "<none>", "<none>"},
        {"fsync@openssh.com", text("H1"), "<none>", "<none>", "H1"},
        {"fstatvfs@openssh.com", text("H2"), "<none>", "<none>", "H2"},
        {"copy-data", text("H3") + u64(0) + u64(0) + text("H4") + u64(0), "<none>", "<none>", "H3"},
        {"limits@openssh.com", "", "<none>", "<none>", "<none>"},
        {"nobody@example.com", text("anything"), "<none>", "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        // Set again for each case, so every extension has to clear it.
        bool malformed = true;
        Message message = parsed(SSH_FXP_EXTENDED, text(c.name) + c.arguments, malformed);
        ASSERT_NE(nullptr, message) << c.name;
        EXPECT_FALSE(malformed) << c.name;
        EXPECT_EQ(c.name, textOf(sftp_client_message_get_submessage(message.get())));
        EXPECT_EQ(c.filename, textOf(message->filename)) << c.name;
        EXPECT_EQ(c.data, message->data != nullptr ? textOf(sftp_client_message_get_data(message.get())) : "<none>")
            << c.name;
        EXPECT_EQ(c.handle, bytesOf(message->handle)) << c.name;
        // The whole packet but its type, for the arguments read later.
        EXPECT_EQ(4 + 4 + std::strlen(c.name) + c.arguments.size(), ssh_buffer_get_len(message->complete_message))
            << c.name;
    }
    // Checked apart from the table, whose cases have no column for attributes.
    bool malformed = false;
    Message lsetstat = parsed(SSH_FXP_EXTENDED, text("lsetstat@openssh.com") + text("f") +
                                                    u32(SSH_FILEXFER_ATTR_PERMISSIONS) + u32(0640),
                              malformed);
    ASSERT_NE(nullptr, lsetstat);
    EXPECT_EQ(0640u, lsetstat->attr->permissions);
}

TEST(SftpRequestReader, AnUnknownTypeKeepsItsIdAndABrokenPacketIsMalformed)
{
    bool malformed = true;
    // The body is deliberately no valid field: its first four letters, taken as a length, would
    // run far past the end. It passes as not malformed only because an unknown type's body is not
    // read.
    Message unknown = parsed(99, "whatever follows", malformed);
    ASSERT_NE(nullptr, unknown);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(99, unknown->type);
    EXPECT_EQ(0x01020304u, SftpRequestReader::idOf(unknown.get()));

    // Each packet still has its type and id, so each yields a message that can be answered. In the
    // third, the length says 10 but only 5 bytes follow.
    const std::pair<unsigned char, std::string> broken[] = {
        {SSH_FXP_OPEN, text("/a.txt")},                               // no flags, no attributes
        {SSH_FXP_READ, text("H") + u64(0)},                           // no length
        {SSH_FXP_STAT, u32(10) + "short"},                            // a string past the end
        {SSH_FXP_STAT, text(std::string("a.txt\0.jpg", 10))},         // a zero byte in a path
        {SSH_FXP_RENAME, text("a") + text(std::string("b\0c", 3))},  // and in a second path
        {SSH_FXP_SETSTAT, text("f") + u32(SSH_FILEXFER_ATTR_SIZE)},   // attributes cut short
        {SSH_FXP_EXTENDED, ""},                                       // no extension's name
    };
    for (const auto& [type, fields] : broken) {
        Message message = parsed(type, fields, malformed);
        ASSERT_NE(nullptr, message) << int(type);
        EXPECT_TRUE(malformed) << int(type) << " " << fields;
        EXPECT_EQ(0x01020304u, SftpRequestReader::idOf(message.get()));
    }
    // Without a type and an id there is nothing to answer.
    const unsigned char tiny[] = {SSH_FXP_STAT, 0, 0};
    // Three bytes are fewer than the five that a type and an id take. The result is null, so no
    // message is left to free.
    EXPECT_EQ(nullptr, SftpRequestReader::parse(nullptr, tiny, sizeof tiny, malformed));
}

}  // namespace
}  // namespace orva3::sftp
