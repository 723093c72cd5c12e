#pragma once
// The handles one SFTP session has given out: an open file (read or
// written) or an open folder listing each, and what a transfer through it
// has done so far. A handle on the wire is eight bytes: its slot and that
// slot's generation, so that a closed handle used again (or one a client
// makes up) finds nothing, never another file.
//
// Threads: the session's own, the only one that adds handles: room that
// full() denies before a request's work begins is still there when the
// request adds its handle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orva3/net/TransferPace.h"
#include "orva3/session/SessionFiles.h"
#include "orva3/storage/FileReader.h"
#include "orva3/storage/FileWriter.h"
#include "orva3/storage/Listing.h"

namespace orva3::sftp {

struct SftpHandle {
    enum class Kind { FILE, FOLDER };

    Kind kind = Kind::FILE;
    // The client's path as it opened it, and where it led below the root.
    std::string path;
    std::string place;
    std::unique_ptr<storage::FileReader> reader;
    std::unique_ptr<storage::FileWriter> writer;
    std::unique_ptr<storage::Listing> listing;
    // The listing has handed out its last entry.
    bool listed = false;
    // A written file: the operation the policy granted (upload, overwrite,
    // append), every write at the end (the client's APPEND flag), the end
    // below which an append-only handle may not write (its size at the
    // open), its end so far (what the quota's room is taken for), and its
    // hold on the quota until it closes.
    int operation = 0;
    bool appends = false;
    std::int64_t keepBelow = 0;
    std::int64_t size = 0;
    std::unique_ptr<session::SessionFiles::Upload> upload;
    // A write its file refused (the quota's LIMIT, the storage's fault and
    // number): the transfer did not complete, and the quota's refusal is
    // said once.
    storage::Fault refused = storage::Fault::NONE;
    std::uint32_t refusedError = 0;
    // The transfer: bytes moved, when it began (GetTickCount64), its pace.
    std::int64_t bytes = 0;
    unsigned long long started = 0;
    std::unique_ptr<net::TransferPace> pace;
};

class SftpHandles {
public:
    // At most this many open at once in one session.
    static constexpr std::size_t MOST_OPEN = 1024;

    // MOST_OPEN are open: an OPEN or OPENDIR asks this before it does
    // anything (makes, empties or reserves), as add would refuse its handle.
    bool full() const { return open_ >= MOST_OPEN; }
    // The handle's wire form; empty when full.
    std::string add(std::unique_ptr<SftpHandle> handle);
    // The handle a wire form names; null for none.
    SftpHandle* find(const void* bytes, std::size_t length) const;
    // An open handle that writes the file at the place (below the home);
    // null for none.
    SftpHandle* writerOf(const std::string& place) const;
    // Takes a handle out (closing it is the caller's); null for none.
    std::unique_ptr<SftpHandle> take(const void* bytes, std::size_t length);
    // Every handle still open, taken out.
    std::vector<std::unique_ptr<SftpHandle>> takeAll();
    std::size_t openCount() const { return open_; }

private:
    struct Slot {
        std::uint32_t generation = 0;
        std::unique_ptr<SftpHandle> handle;
    };
    // The slot a wire form names, when it holds a handle of that generation.
    const Slot* slotOf(const void* bytes, std::size_t length) const;

    std::vector<Slot> slots_;
    std::size_t open_ = 0;
};

}  // namespace orva3::sftp
