#pragma once
// A plain file handle: opens one file by name in one of four modes, reads it
// in chunks into the caller's buffer, moves its position and closes it. At
// most one file is held; a new open, close and the destructor release it.
//
// Used by one thread at a time; no lock. The file itself is shared with other
// handles only as far as the share bits of the open allow.
#include <cstdint>
#include <string>
#include <win32/handle.h>
#include <win32/types.h>

#include "orva3/Object.h"

namespace orva3::file {

class File : public Object {
public:
    File();
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // mode (DefineFile::MODE_*): 1 read an existing file, 2 read and write,
    // always created anew, 3 read and write, opened or created, positioned at
    // the end, 4 all access, opened or created. Answers 1 (opened; created in
    // modes 2 to 4), -2 (opened, the file was already there) or -1 (not
    // opened, nothing held). Any file held before is closed first, whatever
    // the outcome. Another mode is refused with -1.
    int open(std::string path, int mode, DWORD shareMode, DWORD flagsAndAttributes,
             LPSECURITY_ATTRIBUTES securityAttributes, HANDLE templateFile);
    // Up to size bytes at the current position, not terminated: the count
    // read, 0 when the system refused the read, -1 at the end of the file,
    // -2 when no file is open.
    int read(void* buffer, int size);
    // Moves the position (origin 0 start, 1 current, 2 end) and answers the
    // new one; -2 with no file open; 4294967295 when the system refused.
    std::int64_t seek(std::int64_t distance, DWORD moveMethod);
    // 1 when a file was closed, 0 when none was open.
    int close();

private:
    HANDLE handle_;
};

}  // namespace orva3::file
