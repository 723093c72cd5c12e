#pragma once
// What the two data-transfer threads share: the data connection, the local
// file, the transfer type, the running byte count and the stop request.
// One object serves one transfer: the owner sets it up, starts it, watches
// getByteCount and the exit code, and joins it before the data connection
// or the object goes.
//
// Threads: byteCount and bytesMoved are written by run() and read by the
// owner under countLock; abortRequested is written by the owner and read by
// run() after each block. The file belongs to run() while it runs;
// closeFile is the owner's only after the join, and so are the result and
// the file error that run() leaves behind.
#include <atomic>
#include <cstdint>
#include <string>

#include <win32/sync.h>
#include <win32/types.h>
#include <win32/winsock.h>

#include "orva3/net/SocketTcp.h"
#include "orva3/windows/Thread/Thread.h"

namespace orva3::net {

class FtpDataThread : public orva3::windows::Thread {
public:
    // Blocks follow each other without a pause: a rate limit is a setting
    // of its own, and there is none by default.
    static constexpr int BLOCK_SIZE = 51200;

    // Exit codes.
    static constexpr int RESULT_DONE = 1;          // end of file / client closed
    static constexpr int RESULT_SOCKET_FAILED = 2; // send or receive failed
    static constexpr int RESULT_ABORTED = 3;       // abortRequested seen
    static constexpr int RESULT_OPEN_FAILED = 4;   // the file did not open
    static constexpr int RESULT_FILE_FAILED = 5;   // reading or writing the file failed

    FtpDataThread();
    // The thread has ended (the owner joined it); closes the file.
    ~FtpDataThread() override;

    // The connected data connection; not owned.
    void setSocket(SocketTcp* socket);
    // Real (local) path of the file.
    void setFileName(std::string fileName);
    // true: bytes pass unchanged; false: ASCII line-end conversion.
    void setBinary(bool binary);
    // Where in the file the transfer starts (a REST offset); 0 by default.
    void setOffset(std::int64_t offset);
    // Closes the file if open and sets the byte count to 0.
    void closeFile();
    // Bytes moved on the data connection so far in this run.
    std::int64_t getByteCount();
    // Bytes moved by this object's transfer; unlike getByteCount, still
    // there after the run has ended (one object serves one transfer).
    std::int64_t getBytesMoved();
    // Asks a running thread to stop after its current block.
    void requestAbort();
    bool isAbortRequested() const;
    // What ended the last run (a RESULT_ code), still there after the join
    // has released the thread; 0 before a run has ended.
    int getResult() const;
    // The Win32 error of the file operation that ended the last run with
    // RESULT_FILE_FAILED (ERROR_DISK_FULL for a full disk or quota); 0
    // otherwise.
    DWORD getFileError() const;
    // A wake socket (WinSock::createWakeSocket) that run() rings as it
    // ends, so the owner can wait for the end together with other events.
    void setEndWake(SOCKET wake);
    // True once run() has rung its end: only its return is left, and a
    // wait for the thread ends at once.
    bool isFinished() const;

protected:
    void addByteCount(std::int64_t count);
    // run()'s last step: records what ended the run and the file's error,
    // marks the end, rings the wake socket; answers the result to return.
    int finish(int result, DWORD error = 0);

    SocketTcp* socket;
    HANDLE file;
    std::string fileName;
    bool binary;
    std::int64_t offset;
    std::int64_t byteCount;
    std::int64_t bytesMoved;
    CRITICAL_SECTION countLock;
    std::atomic<bool> abortRequested;
    std::atomic<int> result;
    std::atomic<DWORD> fileError;
    SOCKET endWake;
    std::atomic<bool> finished;
};

}  // namespace orva3::net
