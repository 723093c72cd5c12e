#pragma once
// The kernel object behind a file handle of CreateFileA.
#include <unistd.h>

#include <win32/handle.h>

namespace win32::detail {

class FileObject : public HandleObject {
public:
    explicit FileObject(int fd) : HandleObject(HandleKind::File), fd_(fd) {}
    // The descriptor closes with the last user of the object, never while
    // another thread still reads or writes through it (a closed descriptor
    // number is reused by the next open at once).
    ~FileObject() override { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace win32::detail
