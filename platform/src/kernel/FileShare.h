#pragma once
// Share modes of open files across the handles of the process, checked as
// Win32 checks them: an open fails with a sharing violation when a handle
// already open on the same file does not share the access it asks for, or
// when it would not share an access that an open handle holds. A handle
// that reads, writes and deletes nothing takes no part either way. A
// writer that shares no writing also holds its file against other
// processes (lockWriteAcrossProcesses).
#include <sys/types.h>

#include <win32/types.h>

namespace win32::detail {

struct ShareClaim {
    dev_t device = 0;
    ino_t inode = 0;
    // The access the handle holds.
    bool read = false;
    bool write = false;
    bool remove = false;
    // The access it lets other handles hold.
    bool shareRead = false;
    bool shareWrite = false;
    bool shareDelete = false;

    // From CreateFileA's desired access and share mode.
    static ShareClaim of(dev_t device, ino_t inode, DWORD desiredAccess, DWORD shareMode);
    bool takesPart() const { return read || write || remove; }
};

// Records the claim when it goes with every open handle of its file: true.
// False with ERROR_SHARING_VIOLATION set, nothing recorded, otherwise.
bool claimShare(const ShareClaim& claim);
// Forgets a claim that claimShare recorded (the handle is closing).
void releaseShare(const ShareClaim& claim);
// A handle that writes and lets no other handle write holds the file
// against other processes too (another server on the same shared folder):
// an open file description lock (F_OFD_SETLK) over the whole file, which
// goes with the descriptor's close and which NFSv4 and CephFS honour
// across hosts. False, nothing taken, when another process holds one;
// true when taken or when the claim asks for none (a file system without
// locks leaves the process's own table as the only guard).
bool lockWriteAcrossProcesses(int fd, const ShareClaim& claim);

}  // namespace win32::detail
