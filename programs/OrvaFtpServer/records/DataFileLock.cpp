#include "DataFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <win32/path.h>

const char* const DataFileLock::LOCK_FILE = "\\dat\\OrvaFtpServer.lock";

namespace {

// One descriptor per process: flock locks belong to the open file, so a
// second open of the same file in this process would wait for the first.
std::mutex stateMutex;
std::recursive_mutex threadMutex;
int descriptor = -1;
int depth = 0;

}  // namespace

DataFileLock::DataFileLock(const std::string& dataDir) : held(false)
{
    // Threads of this process take turns first; the file lock is then the
    // process's.
    threadMutex.lock();
    std::lock_guard<std::mutex> guard(stateMutex);
    if (depth > 0) {
        ++depth;
        held = descriptor >= 0;
        return;
    }
    std::string path;
    if (win32::toLinuxPath(dataDir + LOCK_FILE, path)) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            int result;
            do {
                result = flock(fd, LOCK_EX);
            } while (result != 0 && errno == EINTR);
            if (result == 0) {
                descriptor = fd;
            } else {
                close(fd);
            }
        }
    }
    depth = 1;
    held = descriptor >= 0;
}

DataFileLock::~DataFileLock()
{
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        if (--depth == 0 && descriptor >= 0) {
            // Closing the only descriptor lets the lock go.
            close(descriptor);
            descriptor = -1;
        }
    }
    threadMutex.unlock();
}

bool DataFileLock::isHeld() const
{
    return held;
}
