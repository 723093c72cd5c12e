#pragma once
// A file of a storage opened for reading (Storage::openRead): read from
// its position on, or at any offset, and, where the storage keeps its files
// where the kernel can reach them, sent straight onto a connection without
// a copy through the process (transmit, sendfile).
//
// Threads: one thread at a time (the session's). Closed when destroyed.
#include <cstdint>
#include <string>

#include "orva3/storage/Fault.h"

namespace orva3::storage {

class FileReader {
public:
    // transmit's answer when the connection had no room for a byte.
    static constexpr int WOULD_BLOCK = -2;

    virtual ~FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The file's size now; -1 when it cannot be read.
    virtual std::int64_t size() = 0;
    // Its last write (UTC, file-time ticks, see Entry); -1 when it cannot be
    // read.
    virtual std::int64_t modified() = 0;
    // Up to length bytes from the position, which moves past them: the
    // count, 0 at the end, -1 on a failure (fault says which).
    virtual int read(char* buffer, int length) = 0;
    // The same at an offset, the position left where it was.
    virtual int readAt(std::int64_t offset, char* buffer, int length) = 0;
    // Whether transmit can send this file.
    virtual bool canTransmit() const = 0;
    // Up to length bytes from the position onto the connected socket
    // (a descriptor), through the kernel: the count sent (the position
    // moved past it), 0 at the end, -1 on a failure, WOULD_BLOCK when a
    // connection that does not wait had no room.
    virtual int transmit(int connection, int length) = 0;
    // What ended the last failed call, and the storage's own number for it
    // (the local storage: the Win32 error) for records; 0 when none.
    virtual Fault fault() const = 0;
    virtual std::uint32_t error() const = 0;
    // Where the storage keeps the file, as its administrator names it (the
    // local storage: its real path, see LocalStorage.h); for records.
    virtual const std::string& location() const = 0;

protected:
    FileReader() = default;
};

}  // namespace orva3::storage
