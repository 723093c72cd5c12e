#include "orva3/net/FtpDataReadThread.h"

#include <poll.h>

#include <algorithm>
#include <climits>

#include <win32/file.h>
#include <win32/handle.h>

namespace orva3::net {

FtpDataReadThread::FtpDataReadThread()
    : transmitting(false), out(nullptr), outLength(0), wireSent(0), retryLength(0), afterCr(false), lastBlock(false), blockSize(BLOCK_SIZE) {}

FtpDataReadThread::~FtpDataReadThread() {
    // run() uses this object's members: it must be over before they go.
    close();
}

bool FtpDataReadThread::openFile() {
    if (file == INVALID_HANDLE_VALUE) {
        file = CreateFileA(fileName.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Every way of sending starts where a restart put the position.
    // A new handle stands at the start already.
    LARGE_INTEGER start{};
    start.QuadPart = offset;
    if (file == INVALID_HANDLE_VALUE || (offset != 0 && !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))) {
        return false;
    }
    // A binary file of a block or more goes from the file to the connection
    // inside the kernel; a small one is one read and one send, cheaper than
    // the calls around a transmission. What counts is what is left to send.
    LARGE_INTEGER size{};
    const std::int64_t left = binary && GetFileSizeEx(file, &size) ? size.QuadPart - offset : -1;
    transmitting = binary && socket != nullptr && socket->canTransmitFile() && left >= BLOCK_SIZE;
    // Binary blocks are read large (under TLS: fewer calls, whole records),
    // a small file's in one block of its size (and one more byte, so that
    // the read finds the end); ASCII type keeps the block its line ends are
    // counted in.
    blockSize = !binary ? BLOCK_SIZE
                        : left >= 0 && left < RECEIVE_SIZE ? static_cast<int>(left) + 1 : RECEIVE_SIZE;
    block.reset();
    if (transmitting) stopWaiting();
    lastBlock = false;
    wire.clear();
    out = nullptr;
    outLength = 0;
    wireSent = 0;
    retryLength = 0;
    afterCr = false;
    return true;
}

int FtpDataReadThread::moveData() {
    if (socket == nullptr) return finish(RESULT_SOCKET_FAILED);
    return transmitting ? transmit() : readAndSend();
}

int FtpDataReadThread::transmit() {
    std::int64_t done = 0;
    for (;;) {
        const std::int64_t allowed = allowance();
        if (allowed <= 0) return 0;
        // A block at a time (the abort is looked at after each); a round
        // may ask for more in one call, the connection taking what it has
        // room for.
        const std::int64_t ask = std::min({std::max<std::int64_t>(round - done, BLOCK_SIZE), allowed,
                                           std::int64_t{INT_MAX / 2}});
        const int count = socket->transmitFile(file, static_cast<int>(ask));
        if (count == ByteTransport::WOULD_BLOCK) {
            wants = POLLOUT;
            return 0;
        }
        if (count < 0) return finish(RESULT_SOCKET_FAILED);
        if (count == 0) return finish(RESULT_DONE);
        moved(count);
        done += count;
        if (abortRequested) return finish(RESULT_ABORTED);
        // A short count is a full connection or the file's end: the next
        // step tells which once the connection has room.
        if (count < ask) {
            wants = POLLOUT;
            return 0;
        }
        if (done >= round) return 0;
    }
}

int FtpDataReadThread::readAndSend() {
    if (!block) block.reset(new char[blockSize]);
    std::int64_t done = 0;
    for (;;) {
        if (wireSent == outLength) {
            if (done > 0 && abortRequested) return finish(RESULT_ABORTED);
            if (done >= round) return 0;
            // A block shorter than asked was the file's end (a read fills
            // the block unless the file ends first).
            if (lastBlock) return finish(RESULT_DONE);
            DWORD count = 0;
            if (!ReadFile(file, block.get(), static_cast<DWORD>(blockSize), &count, nullptr)) {
                return finish(RESULT_FILE_FAILED, GetLastError());
            }
            if (count == 0) return finish(RESULT_DONE);
            lastBlock = count < static_cast<DWORD>(blockSize);
            wireSent = 0;
            out = block.get();
            outLength = count;
            if (!binary) {
                wire.clear();
                // ASCII type: the network's line end is CR LF. An LF that
                // already follows a CR (a file with CR LF ends), also across
                // the blocks' border, gets none in front: CR CR LF would be
                // a line end too many.
                wire.reserve(static_cast<std::size_t>(count) * 2);
                for (DWORD index = 0; index < count; ++index) {
                    if (block[index] == '\n' && !afterCr) wire.push_back('\r');
                    wire.push_back(block[index]);
                    afterCr = block[index] == '\r';
                }
                out = wire.data();
                outLength = wire.size();
            }
        }
        int length = retryLength;
        if (length == 0) {
            const std::int64_t allowed = allowance();
            if (allowed <= 0) return 0;
            length = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(outLength - wireSent),
                                                             allowed));
        }
        short want = 0;
        const int sent = socket->sendNow(out + wireSent, length, want);
        if (sent == ByteTransport::WOULD_BLOCK) {
            retryLength = length;
            wants = want;
            return 0;
        }
        retryLength = 0;
        if (sent <= 0) return finish(RESULT_SOCKET_FAILED);
        wireSent += static_cast<std::size_t>(sent);
        moved(sent);
        done += sent;
    }
}

}  // namespace orva3::net
