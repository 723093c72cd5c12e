#pragma once
// What the two data transfers share: the data connection, the file of the
// session's storage, the transfer type, the running byte count and the stop
// request.
// One object serves one transfer, in one of two ways:
// - as a thread: the owner sets it up, starts it, watches getByteCount and
//   the exit code, and joins it before the data connection or the object
//   goes;
// - stepped on the owner's own thread (the session moves the data itself):
//   begin, then step while it answers 0, waiting between the steps for what
//   getWants says, with the owner's other descriptors in the same poll.
// run() is begin and step with its own waits: both ways move the same bytes
// the same way. Every send and receive of a step is one that never waits;
// the kernel's file send has no such call, so while a transfer uses it the
// connection itself does not wait, and it waits again at the end.
//
// Threads: byteCount and bytesMoved are written by the transfer and read by
// the owner under countLock; abortRequested is written by the owner and read
// by the transfer after each block. The file belongs to the transfer while
// it runs; closeFile is the owner's only after the join, and so are the
// result and the file's fault that the transfer leaves behind.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <win32/sync.h>
#include <win32/winsock.h>

#include "orva3/net/SocketTcp.h"
#include "orva3/net/TransferPace.h"
#include "orva3/storage/Fault.h"
#include "orva3/windows/Thread/Thread.h"

namespace orva3::net {

class FtpDataThread : public orva3::windows::Thread {
public:
    // Blocks follow each other without a pause: a rate limit is a setting
    // of its own (setPace), and there is none by default.
    static constexpr int BLOCK_SIZE = 51200;
    // What one read of a download and the first receive of an upload ask
    // for: large reads, few calls.
    static constexpr int RECEIVE_SIZE = 256 * 1024;
    // What the receives of an upload grow to once one of them filled its
    // piece (the client sends faster than the session takes): as much as
    // the connection's receive buffer holds, up to this.
    static constexpr int UPLOAD_PIECE = 1024 * 1024;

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
    // What the transfer left on this side: the bytes moved, for an upload
    // the bytes it stored (what its records and counts tell).
    virtual std::int64_t getBytesKept() { return getBytesMoved(); }
    // Asks a running thread to stop after its current block.
    void requestAbort();
    bool isAbortRequested() const;
    // What ended the last run (a RESULT_ code), still there after the join
    // has released the thread; 0 before a run has ended.
    int getResult() const;
    // What the file said when it ended the last run with RESULT_FILE_FAILED
    // (Fault::FULL for a full disk), and its storage's own number for it
    // (the local disk's Win32 error: ERROR_DISK_FULL); NONE and 0 otherwise.
    storage::Fault getFileFault() const;
    std::uint32_t getFileError() const;
    // The speed limits the transfer keeps (not owned; null, the default:
    // none). Set before it begins.
    void setPace(TransferPace* pace);
    // How many bytes one step moves at most before it hands back to the
    // owner (who looks at its other descriptors); a block by default.
    void setRound(std::int64_t bytes);
    // Where the storage keeps the file (its location, for records): known
    // once the file is given or the transfer has begun, also for a file
    // that did not open; kept after the end.
    const std::string& getLocation() const;

    // Stepping on the owner's thread. begin: the file opened, the
    // connection made not to wait; 0, or the RESULT_ that ended the
    // transfer at once. step: moves what the connection takes now, at most
    // a round; 0 while the transfer goes on, else the RESULT_ that ended it
    // (the file closed, the connection waiting again, getResult set).
    int begin();
    int step();
    // After a step that answered 0: what the data connection must become
    // before the next step (POLLIN or POLLOUT); 0 when the step waits for
    // no descriptor but getPause milliseconds (0: step again at once).
    short getWants() const;
    int getPause() const;
    // The transfer given up by its owner before it ended: the file closed,
    // the connection waiting again. Nothing when it has ended.
    void abandon();

    // As a thread: begin and step until the end, waiting in between.
    int run() override;

protected:
    // The subclass's part of begin and step, and of closeFile.
    virtual bool openFile() = 0;
    virtual int moveData() = 0;
    virtual void releaseFile() = 0;

    void addByteCount(std::int64_t count);
    // Bytes that may move now by the pace (INT64_MAX without one); 0 makes
    // the step wait (wants 0, the pace's pause).
    std::int64_t allowance();
    // The connection made not to wait (until the transfer's end).
    void stopWaiting();
    // Moved bytes: counted, and taken from the pace.
    void moved(std::int64_t count);
    // The end of a transfer: records what ended it and the file's error,
    // closes the file, lets the connection wait again; answers the result.
    int finish(int result, storage::Fault fault = storage::Fault::NONE, std::uint32_t error = 0);

    SocketTcp* socket;
    std::string location;
    bool binary;
    std::int64_t offset;
    std::int64_t byteCount;
    std::int64_t bytesMoved;
    CRITICAL_SECTION countLock;
    std::atomic<bool> abortRequested;
    std::atomic<int> result;
    std::atomic<storage::Fault> fileFault;
    std::atomic<std::uint32_t> fileError;
    TransferPace* pace;
    std::int64_t round;
    // Set by moveData when it answers 0.
    short wants;
    int pauseFor;
    bool begun;
    // The connection's own state: false while stopWaiting holds.
    bool waiting;
};

}  // namespace orva3::net
