/*
 * Holds the settings, counts and outcome of one file transfer for the threads built on it. The
 * owner calls the setters before the start; the run adds to the counts through addByteCount and
 * ends with finish, which publishes the outcome and rings the owner's wake socket.
 */
#include "orva3/net/FtpDataThread.h"

#include <win32/file.h>
#include <win32/handle.h>

#include "orva3/lib/WinSock/WinSock.h"

namespace orva3::net {

FtpDataThread::FtpDataThread()
    : socket(nullptr), file(INVALID_HANDLE_VALUE), binary(true), offset(0), byteCount(0),
      bytesMoved(0), abortRequested(false), result(0), fileError(0), endWake(INVALID_SOCKET),
      finished(false) {
    InitializeCriticalSection(&countLock);
}

FtpDataThread::~FtpDataThread() {
    // closeFile enters countLock, so it must come before the lock is deleted.
    closeFile();
    DeleteCriticalSection(&countLock);
}

void FtpDataThread::setSocket(SocketTcp* value) { socket = value; }

void FtpDataThread::setFileName(std::string value) { fileName = value; }

void FtpDataThread::setBinary(bool value) { binary = value; }

void FtpDataThread::setOffset(std::int64_t value) { offset = value; }

void FtpDataThread::closeFile() {
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        // Marks the handle as gone, so that a second call, such as the destructor's, does not
        // close it again.
        file = INVALID_HANDLE_VALUE;
    }
    EnterCriticalSection(&countLock);
    // Only this count starts over; bytesMoved keeps the transfer's total for the owner.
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

DWORD FtpDataThread::getFileError() const { return fileError; }

void FtpDataThread::setEndWake(SOCKET wake) { endWake = wake; }

bool FtpDataThread::isFinished() const { return finished.load(); }

int FtpDataThread::finish(int ended, DWORD error) {
    // What ended the run is in place before the owner hears of the end.
    fileError = error;
    result = ended;
    // Stored after the error and the result: an owner that sees isFinished true also reads their
    // final values.
    finished.store(true);
    orva3::lib::WinSock::sendWake(endWake);
    return ended;
}

void FtpDataThread::addByteCount(std::int64_t count) {
    EnterCriticalSection(&countLock);
    byteCount += count;
    bytesMoved += count;
    LeaveCriticalSection(&countLock);
}

}  // namespace orva3::net
