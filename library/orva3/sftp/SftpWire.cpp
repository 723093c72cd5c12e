#include "orva3/sftp/SftpWire.h"

#include <climits>
#include <cstring>

#include <win32/time.h>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace orva3::sftp {

SftpPacket::SftpPacket(unsigned char type)
{
    bytes_.push_back(static_cast<char>(type));
}

SftpPacket& SftpPacket::u32(std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<char>((value >> shift) & 0xFF));
    return *this;
}

SftpPacket& SftpPacket::u64(std::uint64_t value)
{
    u32(static_cast<std::uint32_t>(value >> 32));
    return u32(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
}

SftpPacket& SftpPacket::text(const std::string& value)
{
    u32(static_cast<std::uint32_t>(value.size()));
    bytes_ += value;
    return *this;
}

bool SftpPacket::send(ssh_channel_struct* channel)
{
    SftpPacket framed(0);
    framed.bytes_.clear();
    framed.u32(static_cast<std::uint32_t>(bytes_.size()));
    framed.bytes_ += bytes_;
    const auto length = static_cast<std::uint32_t>(framed.bytes_.size());
    return ssh_channel_write(channel, framed.bytes_.data(), length) == static_cast<int>(length);
}

SftpReader::SftpReader(const void* bytes, std::size_t length)
    : bytes_(static_cast<const unsigned char*>(bytes)), length_(length)
{
}

bool SftpReader::u32(std::uint32_t& value)
{
    if (!ok_ || length_ - at_ < 4) return ok_ = false;
    value = (std::uint32_t{bytes_[at_]} << 24) | (std::uint32_t{bytes_[at_ + 1]} << 16) |
            (std::uint32_t{bytes_[at_ + 2]} << 8) | std::uint32_t{bytes_[at_ + 3]};
    at_ += 4;
    return true;
}

bool SftpReader::u64(std::uint64_t& value)
{
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    if (!u32(high) || !u32(low)) return false;
    value = (std::uint64_t{high} << 32) | low;
    return true;
}

bool SftpReader::text(std::string& value)
{
    std::uint32_t length = 0;
    if (!u32(length) || length_ - at_ < length) return ok_ = false;
    value.assign(reinterpret_cast<const char*>(bytes_ + at_), length);
    at_ += length;
    return true;
}

namespace SftpWire {

bool readAll(ssh_channel_struct* channel, void* into, std::uint32_t length, unsigned long long until)
{
    auto* bytes = static_cast<char*>(into);
    std::uint32_t done = 0;
    while (done < length) {
        int count = 0;
        if (until == 0) {
            count = ssh_channel_read(channel, bytes + done, length - done, 0);
        } else {
            const unsigned long long now = GetTickCount64();
            if (now >= until) return false;
            const unsigned long long left = until - now;
            count = ssh_channel_read_timeout(channel, bytes + done, length - done, 0,
                                             left > INT_MAX ? INT_MAX : static_cast<int>(left));
        }
        if (count <= 0) return false;
        done += static_cast<std::uint32_t>(count);
    }
    return true;
}

bool exchangeVersions(ssh_channel_struct* channel, const std::vector<std::pair<std::string, std::string>>& extensions,
                      std::uint32_t& clientVersion)
{
    char head[4];
    if (!readAll(channel, head, sizeof head)) return false;
    std::uint32_t length = 0;
    SftpReader(head, sizeof head).u32(length);
    // A type and a version at least.
    if (length < 5 || length > MOST_INIT_BYTES) return false;
    std::string body(length, '\0');
    if (!readAll(channel, body.data(), length)) return false;
    if (static_cast<unsigned char>(body[0]) != SSH_FXP_INIT) return false;
    SftpReader reader(body.data() + 1, body.size() - 1);
    if (!reader.u32(clientVersion)) return false;
    SftpPacket version(SSH_FXP_VERSION);
    version.u32(VERSION);
    for (const auto& [name, data] : extensions) version.text(name).text(data);
    return version.send(channel);
}

bool sendData(ssh_channel_struct* channel, std::uint32_t wireId, char* framed, std::uint32_t count)
{
    const auto put = [framed](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) framed[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    };
    // The length counts the type, the id and the bytes' length and bytes.
    put(0, count + DATA_HEAD - 4);
    framed[4] = static_cast<char>(SSH_FXP_DATA);
    std::memcpy(framed + 5, &wireId, sizeof wireId);
    put(9, count);
    const std::uint32_t length = count + DATA_HEAD;
    return ssh_channel_write(channel, framed, length) == static_cast<int>(length);
}

}  // namespace SftpWire

}  // namespace orva3::sftp
