#pragma once
// Receives from the data connection into a file of the session's storage
// (STOR replaces or creates it, or from a restart offset on keeps the bytes
// before it; APPE adds at its end or creates it). The file opens as the
// transfer begins, after the 150: one that does not open (a path outside
// the root, another upload of the name still running) ends it with 4. In ASCII type a CR LF
// received is stored as LF (also when the pair is split between two
// receives); every other byte, a lone CR and 0x1A included, is stored as
// it came.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orva3/ftp/FtpDataThread.h"
#include "orva3/session/UploadLoop.h"
#include "orva3/storage/Storage.h"

namespace orva3::net {

class FtpDataWriteThread : public FtpDataThread {
public:
    FtpDataWriteThread();
    ~FtpDataWriteThread() override;

    // true: APPE, false: STOR.
    void setAppend(bool append);

    // The file to write: the path (the storage's, UTF-8) in the storage,
    // which must outlive the transfer.
    void setTarget(storage::Storage& storage, std::string path);
    // The most bytes this transfer may store (an account's quota); what
    // arrives beyond them is not stored and ends the transfer as a failed
    // write (BYTE_LIMIT_REACHED), the part that fit kept. Negative: no
    // bound (the default).
    void setByteLimit(std::int64_t bytes);
    // The upload's hold on the account's room, taken before each block is
    // written: a block for which not all is granted is stored as far as it
    // is and ends the transfer as at the byte limit. Null: none (the
    // default).
    void setUpload(session::SessionFiles::Upload* upload);
    // The file's error of a transfer stopped at its byte limit (its fault:
    // LIMIT), Win32's "not enough quota".
    static constexpr std::uint32_t BYTE_LIMIT_REACHED = session::UploadLoop::LIMIT_ERROR;
    // The bytes this transfer stored in the file (after ASCII's line ends).
    std::int64_t getBytesStored() const { return storedBytes; }
    std::int64_t getBytesKept() override { return storedBytes; }

    // run() and the steps end with: 1 the client closed the connection in
    // order (all stored), 2 a receive failed (a reset by the client
    // included), 3 aborted, 4 the file did not open, 5 writing the file
    // failed (getFileError says why: a full disk or quota, or another local
    // fault).

protected:
    bool openFile() override;
    int moveData() override;
    void releaseFile() override;

private:
    // The end: a CR held back is stored (unless the file already failed).
    int end(int result);
    // Writes every byte; false when the file refused some, with the
    // file's fault and error kept for the end.
    bool writeAll(const char* bytes, std::size_t length);

    bool append;
    storage::Storage* target = nullptr;
    std::string path;
    std::unique_ptr<storage::FileWriter> file;
    // What the write that failed said.
    storage::Fault writeFault = storage::Fault::NONE;
    std::uint32_t writeError = 0;
    std::int64_t byteLimit = -1;
    session::SessionFiles::Upload* upload = nullptr;
    // The upload's writes, from the file's opening on.
    std::unique_ptr<session::UploadLoop> loop;
    std::int64_t storedBytes = 0;
    std::unique_ptr<char[]> block;
    // What a receive asks for: RECEIVE_SIZE, then, for an upload that fills
    // its pieces, what the connection's receive buffer holds (at most
    // UPLOAD_PIECE). A small upload stays in one small piece.
    int pieceSize = RECEIVE_SIZE;
    bool pieceGrown = false;
    // The larger piece, once a receive filled this one.
    void growPiece();
    std::vector<char> stored;
    // ASCII type: a CR that ended the last receive, not yet known to be the
    // first half of a CR LF.
    bool pendingCr;
};

}  // namespace orva3::net
