#pragma once
// Sends a local file over the data connection (RETR), from its start or
// from a restart offset. In ASCII type every
// LF of the file goes out as CR LF; every other byte, 0x1A included, is
// data. Each block is sent whole (short sends are followed by the rest).
// A binary file goes through the kernel straight from the file where the
// connection allows it; otherwise, and in ASCII type, it is read and sent.
#include "orva3/net/FtpDataThread.h"

namespace orva3::net {

class FtpDataReadThread : public FtpDataThread {
public:
    FtpDataReadThread();
    ~FtpDataReadThread() override;

    // 1 every byte sent, 2 a send failed, 3 aborted, 4 the file did not
    // open, 5 reading the file failed.
    int run() override;

private:
    // The binary form without a copy through the process (the connection's
    // transmitFile); the same blocks, counts, pauses and results.
    int transmit();
};

}  // namespace orva3::net
