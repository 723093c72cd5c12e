#pragma once
// Sends a file of the session's storage over the data connection (RETR),
// from its start or from a restart offset. In ASCII type every
// LF of the file goes out as CR LF; every other byte, 0x1A included, is
// data. Each block is sent whole (short sends are followed by the rest).
// A binary file goes through the kernel straight from the file where the
// storage and the connection allow it; otherwise, and in ASCII type, it is
// read and sent.
#include <memory>
#include <string>

#include "orva3/ftp/FtpDataThread.h"
#include "orva3/storage/FileReader.h"

namespace orva3::net {

class FtpDataReadThread : public FtpDataThread {
public:
    FtpDataReadThread();
    ~FtpDataReadThread() override;

    // The file to send, opened by the session standing at the offset
    // (setOffset, from which what is left is counted); null: the transfer
    // ends with 4 at once.
    void setFile(std::unique_ptr<storage::FileReader> file);

    // run() and the steps end with: 1 every byte sent, 2 a send failed,
    // 3 aborted, 4 the file did not open, 5 reading the file failed.

protected:
    bool openFile() override;
    int moveData() override;
    void releaseFile() override;

private:
    // The binary form without a copy through the process (the connection's
    // transmitFile); the same blocks, counts and results.
    int transmit();
    // Read and sent: the next block read (and converted in ASCII type),
    // then sent whole before the one after it.
    int readAndSend();
    // Whether the connection holds back partial segments (TCP_CORK) while
    // the kernel sends the file: see transmit.
    void setCorked(bool corked);

    std::unique_ptr<storage::FileReader> file;
    bool transmitting;
    bool corked;
    std::unique_ptr<char[]> block;
    // ASCII type's block with its line ends.
    std::string wire;
    // The block on its way (block's or wire's bytes), what of it has gone, and the length of a send that must be tried
    // again as it was (0: none).
    const char* out;
    std::size_t outLength;
    std::size_t wireSent;
    int retryLength;
    // The last byte of the block before was a CR (see readAndSend).
    bool afterCr;
    // The block on its way is the file's last.
    bool lastBlock;
    // The one block read is the whole rest of the file as it stood when the
    // transfer began (see openFile).
    bool wholeInBlock;
    // What one read asks for (see openFile).
    int blockSize;
    // What the file held past the start as the transfer began, less what
    // went since (transmitting only: see transmit).
    std::int64_t leftAtStart;
};

}  // namespace orva3::net
