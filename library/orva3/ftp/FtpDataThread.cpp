/*
 * Drives one data transfer whose opening, moving and closing of the file a subclass supplies.
 * Control goes from begin to openFile, then through step to moveData until a nonzero result comes
 * back; moveData asks allowance before it moves bytes, reports them through moved and ends through
 * finish. A step that answers 0 leaves in wants or pauseFor what run, or an owner stepping it,
 * must wait for. The byte counts are shared with the owner under countLock.
 */
#include "orva3/ftp/FtpDataThread.h"

#include <poll.h>

#include <limits>

#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::net {

using orva3::lib::WinSock;

FtpDataThread::FtpDataThread()
    : socket(nullptr), binary(true), offset(0), byteCount(0),
      bytesMoved(0), abortRequested(false), result(0), fileFault(storage::Fault::NONE), fileError(0), pace(nullptr), round(BLOCK_SIZE),
      wants(0), pauseFor(0), begun(false), waiting(true) {
    InitializeCriticalSection(&countLock);
}

FtpDataThread::~FtpDataThread() {
    // The subclass's file went with the subclass.
    DeleteCriticalSection(&countLock);
}

void FtpDataThread::setSocket(SocketTcp* value) { socket = value; }

void FtpDataThread::setBinary(bool value) { binary = value; }

void FtpDataThread::setOffset(std::int64_t value) { offset = value; }

void FtpDataThread::setPace(TransferPace* value) { pace = value; }

// A round of 0 would let a step return before it moved a byte, again and again, so anything not
// positive becomes one block.
void FtpDataThread::setRound(std::int64_t bytes) { round = bytes > 0 ? bytes : BLOCK_SIZE; }

const std::string& FtpDataThread::getLocation() const { return location; }

void FtpDataThread::closeFile() {
    releaseFile();
    EnterCriticalSection(&countLock);
    byteCount = 0;
    LeaveCriticalSection(&countLock);
}

std::int64_t FtpDataThread::getByteCount() {
    EnterCriticalSection(&countLock);
    const std::int64_t count = byteCount;
    LeaveCriticalSection(&countLock);
    return count;
}

std::int64_t FtpDataThread::getBytesMoved() {
    EnterCriticalSection(&countLock);
    const std::int64_t count = bytesMoved;
    LeaveCriticalSection(&countLock);
    return count;
}

void FtpDataThread::requestAbort() { abortRequested = true; }

bool FtpDataThread::isAbortRequested() const { return abortRequested; }

int FtpDataThread::getResult() const { return result; }

storage::Fault FtpDataThread::getFileFault() const { return fileFault; }

std::uint32_t FtpDataThread::getFileError() const { return fileError; }

short FtpDataThread::getWants() const { return wants; }

int FtpDataThread::getPause() const { return pauseFor; }

void FtpDataThread::stopWaiting() {
    // The flag pairs this with finish and abandon, which turn waiting back on only if it was
    // turned off here.
    if (socket == nullptr || !waiting) return;
    socket->setWaiting(false);
    waiting = false;
}

int FtpDataThread::begin() {
    EnterCriticalSection(&countLock);
    byteCount = 0;
    LeaveCriticalSection(&countLock);
    result = 0;
    fileFault = storage::Fault::NONE;
    fileError = 0;
    if (!openFile()) {
        closeFile();
        return finish(RESULT_OPEN_FAILED);
    }
    begun = true;
    return 0;
}

int FtpDataThread::step() {
    // Cleared first, so a wait left by the step before cannot hold up this one.
    wants = 0;
    pauseFor = 0;
    return moveData();
}

void FtpDataThread::abandon() {
    // A nonzero result means finish has already closed the file and restored the connection.
    // Giving up leaves the result at 0.
    if (result != 0) return;
    closeFile();
    if (!waiting && socket != nullptr) socket->setWaiting(true);
    waiting = true;
    begun = false;
}

int FtpDataThread::run() {
    int ended = begin();
    while (ended == 0) {
        ended = step();
        if (ended != 0) break;
        // The connection's own events (a shutdown from the owner included)
        // end the wait; a pace's wait is a time.
        pollfd entry{socket != nullptr ? socket->getConnection() : INVALID_SOCKET, wants, 0};
        // With wants 0 the pause is the time-out: 40 waits up to 40 ms, 0 goes straight to the
        // next step.
        WinSock::waitAny(&entry, 1, wants != 0 ? -1 : pauseFor);
    }
    return ended;
}

std::int64_t FtpDataThread::allowance() {
    if (pace == nullptr) return std::numeric_limits<std::int64_t>::max();
    const std::int64_t allowed = pace->allowance();
    // Since wants stays 0 here, the caller waits by time, not for the descriptor.
    if (allowed <= 0) pauseFor = pace->pause();
    return allowed;
}

void FtpDataThread::moved(std::int64_t count) {
    addByteCount(count);
    if (pace != nullptr) pace->take(count);
}

int FtpDataThread::finish(int ended, storage::Fault fault, std::uint32_t error) {
    // This zeroes byteCount; bytesMoved keeps the total for the owner.
    closeFile();
    if (!waiting && socket != nullptr) socket->setWaiting(true);
    waiting = true;
    begun = false;
    // What ended the transfer is in place before the owner looks.
    fileFault = fault;
    fileError = error;
    result = ended;
    return ended;
}

void FtpDataThread::addByteCount(std::int64_t count) {
    EnterCriticalSection(&countLock);
    byteCount += count;
    bytesMoved += count;
    LeaveCriticalSection(&countLock);
}

}  // namespace orva3::net
