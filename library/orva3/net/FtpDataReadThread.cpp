#include "orva3/net/FtpDataReadThread.h"

#include <vector>

#include <win32/file.h>
#include <win32/handle.h>

namespace orva3::net {

FtpDataReadThread::FtpDataReadThread() = default;

FtpDataReadThread::~FtpDataReadThread() {
    // run() uses this object's members: it must be over before they go.
    close();
}

int FtpDataReadThread::transmit() {
    for (;;) {
        const int count = socket->transmitFile(file, BLOCK_SIZE);
        if (count < 0) return RESULT_SOCKET_FAILED;
        if (count == 0) return RESULT_DONE;
        addByteCount(count);
        if (abortRequested) return RESULT_ABORTED;
        if (count < BLOCK_SIZE) return RESULT_DONE;
    }
}

int FtpDataReadThread::run() {
    closeFile();
    file = CreateFileA(fileName.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Every way of sending starts where a restart put the position.
    LARGE_INTEGER start{};
    start.QuadPart = offset;
    if (file == INVALID_HANDLE_VALUE || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        closeFile();
        return finish(RESULT_OPEN_FAILED);
    }
    // A binary file of a block or more goes from the file to the connection
    // inside the kernel; a small one is one read and one send, cheaper than
    // the calls around a transmission. What counts is what is left to send.
    LARGE_INTEGER size{};
    if (binary && socket != nullptr && socket->canTransmitFile() && GetFileSizeEx(file, &size) &&
        size.QuadPart - offset >= BLOCK_SIZE) {
        const int result = transmit();
        closeFile();
        return finish(result);
    }
    std::vector<char> block(BLOCK_SIZE);
    std::vector<char> wire;
    wire.reserve(static_cast<std::size_t>(BLOCK_SIZE) * 2);
    int ended = RESULT_DONE;
    DWORD error = 0;
    // The last byte of the block before was a CR (see below).
    bool afterCr = false;
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &count, nullptr)) {
            ended = RESULT_FILE_FAILED;
            error = GetLastError();
            break;
        }
        if (count == 0) break;
        const char* bytes = block.data();
        std::size_t length = count;
        if (!binary) {
            // ASCII type: the network's line end is CR LF. An LF that
            // already follows a CR (a file with CR LF ends), also across
            // the blocks' border, gets none in front: CR CR LF would be a
            // line end too many.
            wire.clear();
            for (DWORD index = 0; index < count; ++index) {
                if (block[index] == '\n' && !afterCr) wire.push_back('\r');
                wire.push_back(block[index]);
                afterCr = block[index] == '\r';
            }
            bytes = wire.data();
            length = wire.size();
        }
        std::size_t sent = 0;
        while (sent < length) {
            const int chunk = socket == nullptr
                                  ? -1
                                  : socket->sendBytes(bytes + sent, static_cast<int>(length - sent));
            if (chunk <= 0) break;
            sent += static_cast<std::size_t>(chunk);
            addByteCount(chunk);
        }
        if (sent < length) {
            ended = RESULT_SOCKET_FAILED;
            break;
        }
        if (abortRequested) {
            ended = RESULT_ABORTED;
            break;
        }
    }
    closeFile();
    return finish(ended, error);
}

}  // namespace orva3::net
