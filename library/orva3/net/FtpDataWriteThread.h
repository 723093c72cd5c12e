#pragma once
// Receives from the data connection into a local file (STOR replaces or
// creates it, or from a restart offset on keeps the bytes before it; APPE
// adds at its end or creates it). In ASCII type a CR LF
// received is stored as LF (also when the pair is split between two
// receives); every other byte, a lone CR and 0x1A included, is stored as
// it came.
#include "orva3/net/FtpDataThread.h"

namespace orva3::net {

class FtpDataWriteThread : public FtpDataThread {
public:
    FtpDataWriteThread();
    ~FtpDataWriteThread() override;

    // true: APPE, false: STOR.
    void setAppend(bool append);

    // 1 the client closed the connection (all stored), 2 a receive failed,
    // 3 aborted, 4 the file did not open, 5 writing the file failed (a full
    // disk).
    int run() override;

private:
    // A restart: the file cut at the offset, the position there; false
    // when the file is shorter than the offset or does not change.
    bool cutAtOffset();
    // Writes every byte; false when the file refused some.
    bool writeAll(const char* bytes, DWORD length);

    bool append;
};

}  // namespace orva3::net
