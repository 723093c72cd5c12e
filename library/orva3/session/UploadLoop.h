#pragma once
// One upload's writes, whatever the protocol: before each block the room
// for it is taken from the account's quota (the upload's hold, see
// SessionFiles::Upload), the block is written, and the upload stops where a
// limit falls (the quota's room, or the most bytes one upload may store);
// at its end a transfer that ended well makes the file and the quota is
// settled with what the file then holds (what was written kept, the room
// taken and not used given back). FTP's STOR and APPE, SFTP's WRITE on an
// open handle and WebDAV's PUT and COPY write through it, so a limit is
// held the same way on every protocol; each maps a Step onto its own reply
// in one place (FTP's 552 and 426, SFTP's status, WebDAV's 507). On a site
// whose store keeps the quota's counts, a block whose room could not be
// asked of that store stops the upload as UNAVAILABLE, not as the quota's
// LIMIT: what is kept of the file is the same, the reply says why.
//
// Two ways to write, as the protocols need them: in order with what fits
// kept (a stream: FTP's data connection, an HTTP body), or whole at an
// offset (SFTP: a write is done or not, and only what grows the file takes
// room).
//
// The writer and the hold are the caller's and outlive the loop; the loop
// counts what it stored. Threads: the upload's, as its writer.
#include <cstdint>
#include <memory>

#include "orva3/session/SessionFiles.h"
#include "orva3/storage/FileWriter.h"

namespace orva3::session {

class UploadLoop {
public:
    enum class Stop {
        NONE,    // every byte asked was written
        LIMIT,   // a limit stopped the upload (what fit was written)
        FAILED,  // the writer failed (fault and error say why)
        UNAVAILABLE,  // the quota's room could not be asked of the site's
                      // store (what it had granted was written)
    };

    struct Step {
        Stop stop = Stop::NONE;
        // The bytes this call stored.
        std::int64_t written = 0;
        // FAILED: the writer's fault and error; LIMIT: Fault::LIMIT;
        // UNAVAILABLE: Fault::UNAVAILABLE.
        storage::Fault fault = storage::Fault::NONE;
        std::uint32_t error = 0;

        bool ok() const { return stop == Stop::NONE; }
    };

    // The error a limit's stop reports (Win32's "not enough quota"): FTP's
    // transfer result tells the quota's stop by it.
    static constexpr std::uint32_t LIMIT_ERROR = 1816;

    // upload: the quota's hold (null, or one without a count: no quota).
    // byteLimit: the most bytes write may store (negative: no bound; a
    // stream's bound, which whole writes do not know).
    UploadLoop(storage::FileWriter& writer, SessionFiles::Upload* upload, std::int64_t byteLimit = -1);

    // The bytes at the writer's position, in order: room taken first; what
    // does not fit (the quota's room, the byte limit) is not written, and
    // the step stops at LIMIT (UNAVAILABLE when the room could not be
    // asked) after writing what fits.
    Step write(const char* bytes, std::int64_t length);
    // A write done whole or not at all (SFTP's), in two steps so that the
    // quota answers before anything waits: first the room for grows (the
    // part of the write past the file's end; a write within the file takes
    // none), LIMIT when not all of it is granted (UNAVAILABLE when it could
    // not be asked; what was granted stays the upload's for the next
    // write); then the bytes at the offset
    // (negative: at the writer's position), every one of them or FAILED.
    Step reserveWhole(std::int64_t grows);
    Step writeWhole(std::int64_t offset, const char* bytes, std::int64_t length);

    // The bytes stored through this loop.
    std::int64_t stored() const { return stored_; }

    // The end of the writing: a transfer the client ended well makes the
    // file (a storage that keeps files only whole makes it now; FAILED when
    // it could not); any other end leaves what the storage keeps of a cut
    // upload. Call it once, before the writer closes.
    static Step finish(storage::FileWriter& writer, bool endedWell);
    // The upload's hold settled once the writer has closed: the quota
    // counts what the file holds now (a cut upload's part included) and
    // gives back the rest. Nothing without a hold.
    static void settle(SessionFiles::Upload* upload);

private:
    // Writes every byte of the block from where the writer stands (offset
    // < 0) or at offset on.
    Step writeAll(std::int64_t offset, const char* bytes, std::int64_t length);
    QuotaReservation* reservation() const;

    storage::FileWriter& writer_;
    SessionFiles::Upload* upload_;
    const std::int64_t byteLimit_;
    std::int64_t stored_ = 0;
};

}  // namespace orva3::session
