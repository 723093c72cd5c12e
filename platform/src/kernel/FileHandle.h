#pragma once
// The kernel object behind a file handle of CreateFileA.
#include <unistd.h>

#include <win32/handle.h>

#include "FileShare.h"

namespace win32::detail {

class FileObject : public HandleObject {
public:
    // Takes over the descriptor and the share claim recorded for it.
    FileObject(int fd, const ShareClaim& claim) : HandleObject(HandleKind::File), fd_(fd), claim_(claim) {}
    // The descriptor closes with the last user of the object, never while
    // another thread still reads or writes through it (a closed descriptor
    // number is reused by the next open at once); its share claim goes with it.
    ~FileObject() override {
        releaseShare(claim_);
        ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
    ShareClaim claim_;
};

}  // namespace win32::detail
