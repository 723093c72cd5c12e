#pragma once
// Receives from the data connection into a local file (STOR replaces or
// creates it, or from a restart offset on keeps the bytes before it; APPE
// adds at its end or creates it). In ASCII type a CR LF
// received is stored as LF (also when the pair is split between two
// receives); every other byte, a lone CR and 0x1A included, is stored as
// it came.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orva3/net/FtpDataThread.h"
#include "orva3/net/QuotaReservation.h"

namespace orva3::net {

class FtpDataWriteThread : public FtpDataThread {
public:
    FtpDataWriteThread();
    ~FtpDataWriteThread() override;

    // true: APPE, false: STOR.
    void setAppend(bool append);

    // How the file opens, as CreateFileA with the file name, access, share
    // mode and disposition given (the default): a session passes its own,
    // which keeps the name inside its root as the file opens.
    using Opener = std::function<HANDLE(const std::string& fileName, DWORD access, DWORD share, DWORD disposition)>;
    void setOpener(Opener opener);
    // The most bytes this transfer may store (an account's quota); what
    // arrives beyond them is not stored and ends the transfer as a failed
    // write (BYTE_LIMIT_REACHED), the part that fit kept. Negative: no
    // bound (the default).
    void setByteLimit(std::int64_t bytes);
    // The account's room, taken before each block is written: a block
    // for which not all is granted is stored as far as it is and ends the
    // transfer as at the byte limit. Null: none (the default).
    void setReservation(QuotaReservation* reservation);
    // The file error of a transfer stopped at its byte limit (Win32's
    // "not enough quota").
    static constexpr DWORD BYTE_LIMIT_REACHED = 1816;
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

private:
    // The end: a CR held back is stored (unless the file already failed).
    int end(int result, DWORD error = 0);
    // A restart: the file cut at the offset, the position there; false
    // when the file is shorter than the offset or does not change.
    bool cutAtOffset();
    // Writes every byte; false when the file refused some, with the
    // file's Win32 error in error.
    bool writeAll(const char* bytes, DWORD length, DWORD& error);

    bool append;
    Opener opener;
    std::int64_t byteLimit = -1;
    QuotaReservation* reservation = nullptr;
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
