#include "orva3/net/FtpDataWriteThread.h"

#include <algorithm>
#include <utility>

#include <win32/file.h>
#include <win32/handle.h>

namespace orva3::net {

FtpDataWriteThread::FtpDataWriteThread() : append(false), pendingCr(false) {}

FtpDataWriteThread::~FtpDataWriteThread() {
    // run() uses this object's members: it must be over before they go.
    close();
}

void FtpDataWriteThread::setAppend(bool value) { append = value; }

void FtpDataWriteThread::setOpener(Opener value) { opener = std::move(value); }

void FtpDataWriteThread::setByteLimit(std::int64_t bytes) { byteLimit = bytes; }

void FtpDataWriteThread::setReservation(QuotaReservation* value) { reservation = value; }

bool FtpDataWriteThread::cutAtOffset() {
    // The bytes before the offset stay; those after it are replaced by what
    // arrives. A file shorter than the offset (it shrank since the STOR was
    // accepted) is left alone: growing it would put zeros in the middle.
    LARGE_INTEGER size{};
    LARGE_INTEGER start{};
    start.QuadPart = offset;
    return GetFileSizeEx(file, &size) && size.QuadPart >= offset &&
           SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

bool FtpDataWriteThread::writeAll(const char* bytes, DWORD length, DWORD& error) {
    // Past the bound only the part that fits is stored.
    bool cut = false;
    if (byteLimit >= 0 && storedBytes + length > byteLimit) {
        length = static_cast<DWORD>(std::max<std::int64_t>(byteLimit - storedBytes, 0));
        cut = true;
    }
    if (reservation != nullptr && length > 0) {
        const std::int64_t granted = reservation->take(length);
        if (granted < length) {
            length = static_cast<DWORD>(granted);
            cut = true;
        }
    }
    DWORD done = 0;
    while (done < length) {
        DWORD written = 0;
        if (!WriteFile(file, bytes + done, length - done, &written, nullptr) || written == 0) {
            error = GetLastError();
            return false;
        }
        done += written;
        storedBytes += written;
    }
    if (cut) {
        error = BYTE_LIMIT_REACHED;
        return false;
    }
    return true;
}

bool FtpDataWriteThread::openFile() {
    // Others may read the file meanwhile, never write it: a second upload of
    // the same name fails to open instead of interleaving its blocks.
    // A restart writes into the file that is there, never into a new one.
    const bool restart = !append && offset > 0;
    const DWORD disposition = restart ? OPEN_EXISTING : append ? OPEN_ALWAYS : CREATE_ALWAYS;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    file = opener ? opener(fileName, GENERIC_WRITE, share, disposition)
                  : CreateFileA(fileName.c_str(), GENERIC_WRITE, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE || (restart && !cutAtOffset())) return false;
    if (append) {
        LONG high = 0;
        SetFilePointer(file, 0, &high, FILE_END);
    }
    pendingCr = false;
    storedBytes = 0;
    return true;
}

int FtpDataWriteThread::end(int ended, DWORD error) {
    if (pendingCr && ended != RESULT_FILE_FAILED) {
        pendingCr = false;
        const char cr = '\r';
        if (!writeAll(&cr, 1, error)) ended = RESULT_FILE_FAILED;
    }
    return finish(ended, ended == RESULT_FILE_FAILED ? error : 0);
}

int FtpDataWriteThread::moveData() {
    if (socket == nullptr) return end(RESULT_SOCKET_FAILED);
    if (!block) block.reset(new char[static_cast<std::size_t>(pieceSize)]);
    std::int64_t done = 0;
    for (;;) {
        const std::int64_t allowed = allowance();
        if (allowed <= 0) return 0;
        short want = 0;
        const int asked = static_cast<int>(std::min<std::int64_t>(pieceSize, allowed));
        const int count = socket->receiveNow(block.get(), asked, want);
        if (count == ByteTransport::WOULD_BLOCK) {
            wants = want;
            return 0;
        }
        if (count == 0) return end(RESULT_DONE);
        // A reset, or anything else but the client's orderly close: what
        // arrived is not the whole file.
        if (count < 0) return end(RESULT_SOCKET_FAILED);
        const char* bytes = block.get();
        DWORD length = static_cast<DWORD>(count);
        if (!binary) {
            // ASCII type: the network's CR LF is stored as the local LF.
            stored.clear();
            for (int index = 0; index < count; ++index) {
                const char byte = block[static_cast<std::size_t>(index)];
                if (pendingCr) {
                    pendingCr = false;
                    if (byte != '\n') stored.push_back('\r');
                }
                if (byte == '\r') {
                    pendingCr = true;
                } else {
                    stored.push_back(byte);
                }
            }
            bytes = stored.data();
            length = static_cast<DWORD>(stored.size());
        }
        DWORD error = 0;
        if (!writeAll(bytes, length, error)) return end(RESULT_FILE_FAILED, error);
        moved(count);
        done += count;
        if (abortRequested) return end(RESULT_ABORTED);
        if (count == pieceSize && !pieceGrown) growPiece();
        if (done >= round) return 0;
    }
}

void FtpDataWriteThread::growPiece() {
    pieceGrown = true;
    // The kernel grows a connection's buffer while data streams in; asked
    // once, when a piece came full.
    const int buffer = socket->getReceiveBuffer();
    const int grown = std::min(UPLOAD_PIECE, std::max(buffer, pieceSize));
    if (grown <= pieceSize) return;
    pieceSize = grown;
    block.reset(new char[static_cast<std::size_t>(pieceSize)]);
}

}  // namespace orva3::net
