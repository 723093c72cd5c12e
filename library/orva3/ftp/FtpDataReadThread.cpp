#include "orva3/ftp/FtpDataReadThread.h"

#include <poll.h>

#include <algorithm>
#include <climits>
#include <limits>

#include <utility>

namespace orva3::net {

FtpDataReadThread::FtpDataReadThread()
    : transmitting(false), corked(false), out(nullptr), outLength(0), wireSent(0), retryLength(0), afterCr(false), lastBlock(false), wholeInBlock(false), blockSize(BLOCK_SIZE), leftAtStart(0) {}

FtpDataReadThread::~FtpDataReadThread() {
    // run() uses this object's members: it must be over before they go.
    close();
}

void FtpDataReadThread::setFile(std::unique_ptr<storage::FileReader> value) {
    file = std::move(value);
    location = file != nullptr ? file->location() : std::string();
}

void FtpDataReadThread::releaseFile() {
    // The end of a transmission: what the connection held back goes now,
    // not when the close or its time runs out.
    setCorked(false);
    file.reset();
}

void FtpDataReadThread::setCorked(bool value) {
    if (corked == value || socket == nullptr) return;
    const int on = value ? 1 : 0;
    setsockopt(socket->getConnection(), IPPROTO_TCP, TCP_CORK, reinterpret_cast<const char*>(&on),
               static_cast<int>(sizeof on));
    corked = value;
}

bool FtpDataReadThread::openFile() {
    // The session opened the file where the transfer starts.
    if (file == nullptr) return false;
    // A binary file of a block or more goes from the file to the connection
    // inside the kernel; a small one is one read and one send, cheaper than
    // the calls around a transmission. What counts is what is left to send.
    const std::int64_t size = binary ? file->size() : -1;
    const std::int64_t left = size >= 0 ? size - offset : -1;
    transmitting = binary && socket != nullptr && socket->canTransmitFile() && file->canTransmit() &&
                   left >= BLOCK_SIZE;
    // Binary blocks are read large (under TLS: fewer calls, whole records),
    // a small file's in one block of its size, which is all of it: the
    // transfer sends the file as it stood when it began, with no read more
    // to find its end (a file cut shorter since ends at its new end; every
    // count is of what was sent). ASCII type keeps the block its line ends
    // are counted in.
    wholeInBlock = binary && left >= 0 && left < RECEIVE_SIZE;
    blockSize = !binary ? BLOCK_SIZE : wholeInBlock ? static_cast<int>(left) : RECEIVE_SIZE;
    block.reset();
    leftAtStart = left;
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
        // Only whole segments go out while the file streams: each piece the
        // kernel splices in otherwise ends in a short segment of its own,
        // which costs the loopback (or the network) a segment, a wake-up of
        // the reader and an acknowledgement more. Not under a speed limit:
        // there a piece goes when it is allowed, not when its segment fills
        // (or the kernel's 200 ms are up).
        setCorked(allowed == std::numeric_limits<std::int64_t>::max());
        if (allowed <= 0) return 0;
        // A block at a time (the abort is looked at after each); a round
        // may ask for more in one call, the connection taking what it has
        // room for.
        const std::int64_t ask = std::min({std::max<std::int64_t>(round - done, BLOCK_SIZE), allowed,
                                           std::int64_t{INT_MAX / 2}});
        const int count = socket->transmitFile(*file, static_cast<int>(ask));
        if (count == ByteTransport::WOULD_BLOCK) {
            wants = POLLOUT;
            return 0;
        }
        if (count < 0) return finish(RESULT_SOCKET_FAILED);
        if (count == 0) return finish(RESULT_DONE);
        moved(count);
        done += count;
        leftAtStart -= count;
        if (abortRequested) return finish(RESULT_ABORTED);
        // A short count is a full connection or the file's end. Short of
        // where the file ended as the transfer began, the next step tells
        // which once the connection has room; there, the next call tells at
        // once (0 at the end, or what the file has grown by since), without
        // waiting for the client to read what the connection holds first.
        if (count < ask && leftAtStart > 0) {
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
            // the block unless the file ends first); so was one that held
            // all of it.
            if (lastBlock || (wholeInBlock && blockSize == 0)) return finish(RESULT_DONE);
            const int count = file->read(block.get(), blockSize);
            if (count < 0) return finish(RESULT_FILE_FAILED, file->fault(), file->error());
            if (count == 0) return finish(RESULT_DONE);
            lastBlock = wholeInBlock || count < blockSize;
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
                for (int index = 0; index < count; ++index) {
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
