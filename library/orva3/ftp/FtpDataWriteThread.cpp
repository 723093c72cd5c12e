#include "orva3/ftp/FtpDataWriteThread.h"

#include <algorithm>
#include <utility>

namespace orva3::net {

FtpDataWriteThread::FtpDataWriteThread() : append(false), pendingCr(false) {}

FtpDataWriteThread::~FtpDataWriteThread() {
    // run() uses this object's members: it must be over before they go.
    close();
}

void FtpDataWriteThread::setAppend(bool value) { append = value; }

void FtpDataWriteThread::setTarget(storage::Storage& storage, std::string value) {
    target = &storage;
    path = std::move(value);
}

void FtpDataWriteThread::releaseFile() {
    loop.reset();
    file.reset();
}

void FtpDataWriteThread::setByteLimit(std::int64_t bytes) { byteLimit = bytes; }

void FtpDataWriteThread::setUpload(session::SessionFiles::Upload* value) { upload = value; }

bool FtpDataWriteThread::writeAll(const char* bytes, std::size_t length) {
    // The loop takes the room and stores what fits: past the bound or the
    // quota's room the part that fits is kept and the transfer fails.
    if (loop == nullptr) return false;
    const session::UploadLoop::Step step = loop->write(bytes, static_cast<std::int64_t>(length));
    storedBytes = loop->stored();
    if (step.ok()) return true;
    writeFault = step.fault;
    writeError = step.error;
    return false;
}

bool FtpDataWriteThread::openFile() {
    // Others may read the file meanwhile, never write it (the storage lets
    // one writer hold it): a second upload of the same name fails to open
    // instead of interleaving its blocks. A restart writes into the file
    // that is there, never into a new one.
    using Mode = storage::Storage::WriteMode;
    const Mode mode = append ? Mode::APPEND : offset > 0 ? Mode::AT_OFFSET : Mode::REPLACE;
    storage::Fault fault = storage::Fault::NONE;
    file = target != nullptr ? target->openWrite(path, mode, offset, fault) : nullptr;
    if (file == nullptr) {
        location = target != nullptr ? target->location(path) : std::string();
        return false;
    }
    location = file->location();
    loop = std::make_unique<session::UploadLoop>(*file, upload, byteLimit);
    pendingCr = false;
    storedBytes = 0;
    writeFault = storage::Fault::NONE;
    writeError = 0;
    return true;
}

int FtpDataWriteThread::end(int ended) {
    if (pendingCr && ended != RESULT_FILE_FAILED) {
        pendingCr = false;
        const char cr = '\r';
        if (!writeAll(&cr, 1)) ended = RESULT_FILE_FAILED;
    }
    // Only a transfer the client ended well makes the file (a storage that
    // keeps files only whole leaves nothing of any other).
    if (file != nullptr) {
        const session::UploadLoop::Step made = session::UploadLoop::finish(*file, ended == RESULT_DONE);
        if (!made.ok()) {
            writeFault = made.fault;
            writeError = made.error;
            ended = RESULT_FILE_FAILED;
        }
    }
    if (ended != RESULT_FILE_FAILED) return finish(ended);
    return finish(ended, writeFault, writeError);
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
        std::size_t length = static_cast<std::size_t>(count);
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
            length = stored.size();
        }
        if (!writeAll(bytes, length)) return end(RESULT_FILE_FAILED);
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
