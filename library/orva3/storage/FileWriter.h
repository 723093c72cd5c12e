#pragma once
// A file of a storage opened for writing (Storage::openWrite): written from
// its position on (where the mode put it) or at any offset. A storage lets
// one writer at a time hold a file; others may read it meanwhile.
//
// Threads: one thread at a time (the session's). Closed when destroyed.
#include <cstdint>
#include <string>

#include "orva3/storage/Fault.h"

namespace orva3::storage {

class FileWriter {
public:
    virtual ~FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Up to length bytes at the position, which moves past them: the count
    // written (at least 1 when length is), -1 on a failure (fault says which;
    // FULL for a full disk).
    virtual int write(const char* bytes, int length) = 0;
    // The same at an offset (the file grows as needed), the position left
    // where it was. Away from the end of what was written in order only
    // with Capabilities::writeAtOffset (UNSUPPORTED, nothing written,
    // otherwise).
    virtual int writeAt(std::int64_t offset, const char* bytes, int length) = 0;
    // The file's size now; -1 when it cannot be read.
    virtual std::int64_t size() = 0;
    // The file cut at the size, or grown to it with zero bytes (SFTP's
    // truncate); the position stays where it was. False on a failure
    // (fault says which; UNSUPPORTED without Capabilities::writeAtOffset).
    virtual bool resize(std::int64_t size) = 0;
    // What was written is on the disk (fsync) when it answers true.
    virtual bool sync() = 0;
    // The client's transfer ended well: what was written is the file from
    // now on. A storage that makes a file only whole (an object store)
    // makes it here, and a writer that goes without it leaves nothing
    // there; the local disk has each block already. False on a failure
    // (fault says which): the file was not made.
    virtual bool finish() { return true; }
    // See FileReader::fault and error.
    virtual Fault fault() const = 0;
    virtual std::uint32_t error() const = 0;
    // See FileReader::location.
    virtual const std::string& location() const = 0;

protected:
    FileWriter() = default;
};

}  // namespace orva3::storage
