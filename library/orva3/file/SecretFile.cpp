/*
 * Puts bytes under a final name in two steps: writeBeside fills and flushes a temporary file in
 * the same folder, then the caller gives that file the final name. The same folder means the same
 * file system, which both link and rename need. The two public functions differ in that last step:
 * link fails when the name is taken, rename takes its place. An empty string from writeBeside
 * means failure, with reason already set.
 */
#include "orva3/file/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace orva3::file {

namespace {

// The bytes in a new file beside linuxPath, with the mode, flushed: its
// name, or "" (nothing left, reason set) when anything failed.
std::string writeBeside(const std::string& linuxPath, const std::string& bytes, unsigned int mode,
                        std::string& reason)
{
    std::string temporary = linuxPath + ".XXXXXX";
    // mkstemp overwrites the six X's in place, so temporary holds the real name afterwards.
    const int file = mkstemp(temporary.data());
    if (file < 0) {
        reason = "cannot create a file beside " + linuxPath;
        return {};
    }
    // Set before the first byte goes in; fchmod ignores the umask.
    bool written = fchmod(file, static_cast<mode_t>(mode)) == 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked: if 4 of 10 go out, done is 4 and the next turn asks
    // for 6. Empty bytes skip the loop.
    while (written && done < bytes.size()) {
        const ssize_t count = write(file, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    written = written && fsync(file) == 0;
    // close stands first so that it runs even after an earlier step failed.
    written = close(file) == 0 && written;
    if (written) return temporary;
    unlink(temporary.c_str());
    reason = "cannot write a file beside " + linuxPath;
    return {};
}

void syncFolderOf(const std::string& linuxPath)
{
    const std::size_t slash = linuxPath.rfind('/');
    // "key" gives ".", "/key" gives "/", "/a/b/key" gives "/a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : linuxPath.substr(0, slash);
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

}  // namespace

bool writeSecretFile(const std::string& linuxPath, const std::string& bytes, unsigned int mode,
                     std::string& reason)
{
    const std::string temporary = writeBeside(linuxPath, bytes, mode, reason);
    if (temporary.empty()) return false;
    // Never over a file that appeared meanwhile.
    const bool linked = link(temporary.c_str(), linuxPath.c_str()) == 0;
    // Once linked, the file has two names, and removing this one leaves the final name. When link
    // failed, this removes the file itself.
    unlink(temporary.c_str());
    if (!linked) reason = "cannot write " + linuxPath;
    return linked;
}

bool replaceSecretFile(const std::string& linuxPath, const std::string& bytes, unsigned int mode,
                       std::string& reason)
{
    const std::string temporary = writeBeside(linuxPath, bytes, mode, reason);
    if (temporary.empty()) return false;
    if (std::rename(temporary.c_str(), linuxPath.c_str()) != 0) {
        unlink(temporary.c_str());
        reason = "cannot replace " + linuxPath;
        return false;
    }
    syncFolderOf(linuxPath);
    return true;
}

}  // namespace orva3::file
