#pragma once
// The SFTP packets libssh's server side does not write for us: the version
// exchange (so that the extensions the server answers are named) and the
// extended replies (statvfs's, limits', ...), and the arguments of the
// extensions the request reader leaves in the packet (SftpRequestReader).
// Numbers are big-endian, strings a length and the bytes, as
// draft-ietf-secsh-filexfer-02 frames them.
//
// Threads: the session's own.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ssh_channel_struct;

namespace orva3::sftp {

// A packet being built: its type, then what is appended.
class SftpPacket {
public:
    explicit SftpPacket(unsigned char type);
    SftpPacket& u32(std::uint32_t value);
    SftpPacket& u64(std::uint64_t value);
    SftpPacket& text(const std::string& value);
    // What was appended after the type (a string of strings nested in a
    // packet: users-groups-by-id's names).
    std::string body() const { return bytes_.substr(1); }
    // Writes the whole packet (its length first) on the channel; false
    // when the channel took less.
    bool send(ssh_channel_struct* channel);

private:
    std::string bytes_;
};

// Bytes read in order; a read past the end fails and every later one too.
class SftpReader {
public:
    SftpReader(const void* bytes, std::size_t length);
    bool u32(std::uint32_t& value);
    bool u64(std::uint64_t& value);
    bool text(std::string& value);
    bool ok() const { return ok_; }

private:
    const unsigned char* bytes_;
    std::size_t length_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

namespace SftpWire {

// The protocol version the server speaks.
constexpr std::uint32_t VERSION = 3;
// The largest packet the version exchange reads (an INIT holds its version
// and a client's extension pairs).
constexpr std::uint32_t MOST_INIT_BYTES = 64 * 1024;

// Exactly length bytes from the channel, waiting as libssh's reads wait;
// false when it ends first. until (a GetTickCount64 tick, 0 for none)
// bounds the whole read: a client that sends a byte now and then gets no
// new wait with each.
bool readAll(ssh_channel_struct* channel, void* into, std::uint32_t length, unsigned long long until = 0);

// Reads the client's INIT from the channel (waiting as libssh's reads
// wait) and answers VERSION with the extensions named. False when the
// channel ends or the first packet is no INIT. clientVersion: the version
// the client named.
bool exchangeVersions(ssh_channel_struct* channel, const std::vector<std::pair<std::string, std::string>>& extensions,
                      std::uint32_t& clientVersion);

// The room a DATA answer's head takes before its bytes: its length, type,
// id and the bytes' length.
constexpr std::uint32_t DATA_HEAD = 13;

// A DATA answer to the request of id (as the wire had it) sent whole:
// framed holds DATA_HEAD bytes of room, then the count bytes answered,
// so that the bytes a file gave go out from where they were read, not
// copied into a packet of libssh's and moved twice for its head.
bool sendData(ssh_channel_struct* channel, std::uint32_t wireId, char* framed, std::uint32_t count);

}  // namespace SftpWire

}  // namespace orva3::sftp
