#include "orva3/file/SecretFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace orva3::file {

bool writeSecretFile(const std::string& linuxPath, const std::string& bytes, unsigned int mode,
                     std::string& reason)
{
    std::string temporary = linuxPath + ".XXXXXX";
    const int file = mkstemp(temporary.data());
    if (file < 0) {
        reason = "cannot create a file beside " + linuxPath;
        return false;
    }
    bool written = fchmod(file, static_cast<mode_t>(mode)) == 0;
    std::size_t done = 0;
    while (written && done < bytes.size()) {
        const ssize_t count = write(file, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    written = written && fsync(file) == 0;
    written = close(file) == 0 && written;
    // Never over a file that appeared meanwhile.
    if (written && link(temporary.c_str(), linuxPath.c_str()) != 0) written = false;
    unlink(temporary.c_str());
    if (!written) reason = "cannot write " + linuxPath;
    return written;
}

}  // namespace orva3::file
