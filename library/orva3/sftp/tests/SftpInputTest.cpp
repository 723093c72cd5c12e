// SftpInput: while uploads stream, every read of the channel asks for the
// whole room (which is how far libssh opens the client's window) and what
// comes beyond the packet being read is kept for the next; otherwise a read
// asks for what is wanted and no room is held.
#include "orva3/sftp/SftpInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace orva3::sftp {
namespace {

// A channel holding the bytes given, handing out at most chunk of them a
// read, and the counts each read asked for.
struct Channel {
    Channel(std::string given, std::size_t most) : bytes(std::move(given)), chunk(most) {}

    std::string bytes;
    std::size_t chunk;
    std::size_t at = 0;
    std::vector<std::uint32_t> asked;

    SftpInput::Source source()
    {
        return [this](void* dest, std::uint32_t count, int) {
            asked.push_back(count);
            const std::size_t given = std::min<std::size_t>({count, chunk, bytes.size() - at});
            std::memcpy(dest, bytes.data() + at, given);
            at += given;
            return static_cast<int>(given);
        };
    }
};

std::string pattern(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

std::string take(SftpInput& input, std::uint32_t length, bool& ok)
{
    std::string into(length, '\0');
    ok = input.readAll(into.data(), length, 0);
    return into;
}

TEST(SftpInput, PiecesComeWholeAndInOrderWhateverTheChannelHandsOutAtATime)
{
    // Lengths of the pieces read: a packet's length, fields, a WRITE's
    // bytes; chunks as small as a byte and larger than any piece.
    const std::vector<std::uint32_t> pieces = {4, 9, 16, 255 * 1024, 4, 1, 70000, 3};
    std::size_t total = 0;
    for (std::uint32_t piece : pieces) total += piece;
    for (const bool ahead : {false, true}) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{1000}, std::size_t{32768}, total}) {
            SCOPED_TRACE(testing::Message() << "ahead " << ahead << ", chunk " << chunk);
            Channel channel{pattern(total), chunk};
            SftpInput input(channel.source());
            if (ahead) input.readAhead();
            std::string read;
            for (std::uint32_t piece : pieces) {
                bool ok = false;
                read += take(input, piece, ok);
                ASSERT_TRUE(ok);
            }
            EXPECT_EQ(channel.bytes, read);
            EXPECT_EQ(0u, input.buffered());
            for (std::uint32_t count : channel.asked) {
                if (ahead) EXPECT_EQ(SftpInput::READ_AHEAD, count) << "the whole room, the window as wide";
                else EXPECT_LE(count, 255u * 1024) << "no more than the piece wanted";
            }
            EXPECT_EQ(ahead ? SftpInput::READ_AHEAD : 0u, input.room());
        }
    }
}

TEST(SftpInput, WhatWasReadAheadOutlivesTheStreamAndThenTheRoomIsGivenBack)
{
    Channel channel{pattern(100000), 100000};
    SftpInput input(channel.source());
    input.readAhead();
    bool ok = false;
    const std::string first = take(input, 40000, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(60000u, input.buffered()) << "the rest of what the channel held, kept";
    EXPECT_EQ(1u, channel.asked.size());

    // The upload's file closed while requests after it were read already.
    input.stopReadingAhead();
    EXPECT_EQ(SftpInput::READ_AHEAD, input.room()) << "not dropped while it holds bytes";
    const std::string second = take(input, 60000, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(channel.bytes, first + second);
    EXPECT_EQ(1u, channel.asked.size()) << "served from what was read ahead";

    // The next read asks for what it wants and holds no room.
    channel.bytes += "more";
    take(input, 4, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(4u, channel.asked.back());
    EXPECT_EQ(0u, input.room());
    EXPECT_FALSE(input.readingAhead());
}

TEST(SftpInput, AnInputThatEndsOrAPassedDeadlineFailsTheRead)
{
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "reading ahead" : "not reading ahead");
        Channel channel{pattern(10), 3};
        SftpInput input(channel.source());
        if (ahead) input.readAhead();
        bool ok = true;
        take(input, 11, ok);
        EXPECT_FALSE(ok) << "ten bytes and the channel's end";

        Channel late{pattern(10), 10};
        SftpInput bounded(late.source());
        if (ahead) bounded.readAhead();
        char byte = 0;
        EXPECT_FALSE(bounded.readAll(&byte, 1, 1)) << "a deadline long passed";
        EXPECT_TRUE(late.asked.empty()) << "the channel is not read past the deadline";
    }
}

}  // namespace
}  // namespace orva3::sftp
