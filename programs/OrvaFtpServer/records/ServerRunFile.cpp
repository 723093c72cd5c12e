#include "ServerRunFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <win32/path.h>

const char* const ServerRunFile::RUN_FILE = "\\dat\\OrvaFtpServer.run";
const char* const ServerRunFile::MODE_SERVICE = "service";
const char* const ServerRunFile::MODE_WINDOW = "window";
const char* const ServerRunFile::MODE_HEADLESS = "headless";

bool ServerRunFile::isWindowProgram(const std::string& mode)
{
    return mode == MODE_WINDOW || mode == MODE_HEADLESS;
}

namespace {

// "<pid> <mode>" from the file's start; false when it does not read so.
bool readOwner(int fd, pid_t& pid, std::string& mode)
{
    char buffer[64] = {};
    const ssize_t count = pread(fd, buffer, sizeof buffer - 1, 0);
    if (count <= 0) return false;
    char word[16] = {};
    long number = 0;
    if (std::sscanf(buffer, "%ld %15s", &number, word) != 2 || number <= 0) return false;
    pid = static_cast<pid_t>(number);
    mode = word;
    return true;
}

}  // namespace

ServerRunFile::Claim ServerRunFile::claim(const std::string& dataDir, const std::string& mode, pid_t& owner)
{
    owner = 0;
    std::string path;
    if (!win32::toLinuxPath(dataDir + RUN_FILE, path)) return UNAVAILABLE;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return UNAVAILABLE;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::string otherMode;
        if (!readOwner(fd, owner, otherMode)) owner = 0;
        close(fd);
        return TAKEN;
    }
    const std::string text = std::to_string(getpid()) + " " + mode + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        close(fd);
        return UNAVAILABLE;
    }
    // Kept open (and locked) until the process ends: the descriptor is the
    // claim.
    return CLAIMED;
}

bool ServerRunFile::probe(const std::string& dataDir, pid_t& pid, std::string& mode)
{
    std::string path;
    if (!win32::toLinuxPath(dataDir + RUN_FILE, path)) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool running = false;
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        // Nobody holds it: a server that ended left the file behind.
        flock(fd, LOCK_UN);
    } else {
        // Held: a server runs. A file not yet written is one that is
        // starting (mode left empty).
        running = true;
        if (!readOwner(fd, pid, mode)) {
            pid = 0;
            mode.clear();
        }
    }
    close(fd);
    return running;
}
