/*
 * Delivers exactly the number of bytes asked for from an SSH channel or a given source function.
 * readAll drains the read-ahead buffer first, then refills it or, when not reading ahead, reads
 * straight into the caller's memory. Both ways go through readSome, which turns one deadline for
 * the whole request into a timeout for each read.
 */
#include "orva3/sftp/SftpInput.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <win32/time.h>

#include <libssh/libssh.h>

namespace orva3::sftp {

SftpInput::SftpInput(ssh_channel_struct* channel)
    : source_([channel](void* dest, std::uint32_t count, int timeoutMs) {
          return ssh_channel_read_timeout(channel, dest, count, 0, timeoutMs);
      })
{
}

SftpInput::SftpInput(Source source) : source_(std::move(source)) {}

void SftpInput::readAhead() { ahead_ = true; }

void SftpInput::stopReadingAhead()
{
    ahead_ = false;
    // Bytes still buffered are the next of the stream, so the room stays until readAll has drained
    // it.
    if (buffered() == 0) room_.reset();
}

int SftpInput::readSome(void* into, std::uint32_t count, unsigned long long until)
{
    int timeoutMs = -1;
    if (until != 0) {
        const unsigned long long now = GetTickCount64();
        // A passed deadline gives 0, which fill and readAll treat like an ended or failed read.
        if (now >= until) return 0;
        const unsigned long long left = until - now;
        timeoutMs = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    return source_(into, count, timeoutMs);
}

bool SftpInput::fill(unsigned long long until)
{
    if (!room_) room_ = std::make_unique_for_overwrite<unsigned char[]>(READ_AHEAD);
    begin_ = end_ = 0;
    // The whole room asked for: the channel's window opens as far.
    const int count = readSome(room_.get(), READ_AHEAD, until);
    if (count <= 0) return false;
    end_ = static_cast<std::size_t>(count);
    return true;
}

// On false, the bytes already copied are gone from the stream; asking again would not return them.
bool SftpInput::readAll(void* into, std::uint32_t length, unsigned long long until)
{
    auto* bytes = static_cast<unsigned char*>(into);
    while (length > 0) {
        if (buffered() > 0) {
            // With 10 wanted and 4 buffered, 4 are copied here and later rounds get the other 6.
            const std::size_t taken = std::min<std::size_t>(length, buffered());
            std::memcpy(bytes, room_.get() + begin_, taken);
            begin_ += taken;
            bytes += taken;
            length -= static_cast<std::uint32_t>(taken);
            continue;
        }
        if (ahead_) {
            if (!fill(until)) return false;
            continue;
        }
        // Not streaming: the room read ahead, now taken, is given back and
        // the bytes come straight into their place.
        room_.reset();
        begin_ = end_ = 0;
            const int count = readSome(bytes, length, until);
        if (count <= 0) return false;
        bytes += count;
        length -= static_cast<std::uint32_t>(count);
    }
    return true;
}

}  // namespace orva3::sftp
