/*
 * Hashes a file's bytes in 64 KiB pieces, so stamps compare content and not times: a file saved
 * again with the same bytes counts as unchanged.
 */
#include "DataFileStamp.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <win32/path.h>

DataFileStamp DataFileStamp::of(const std::string& path)
{
    DataFileStamp stamp;
    // Set first, so that each early return below reports a failure unless the file is found to be
    // missing.
    stamp.state = State::UNREADABLE;
    std::string linuxPath;
    if (!win32::toLinuxPath(path, linuxPath)) return stamp;
    const int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) stamp.state = State::MISSING;
        return stamp;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = context != nullptr && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Zero is the end of the file. A negative result is a read error, and the hash of the
            // part read so far must not pass for the whole.
            ok = got == 0;
            break;
        }
        ok = EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got)) == 1;
    }
    close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return stamp;
    stamp.state = State::PRESENT;
    stamp.digest.assign(reinterpret_cast<const char*>(digest), length);
    return stamp;
}

bool DataFileStamp::sameAs(const DataFileStamp& other) const
{
    // Two MISSING stamps pass this line and match on their empty digests: a file absent both times
    // is unchanged.
    if (state == State::NOT_TAKEN || state == State::UNREADABLE || state != other.state) return false;
    return digest == other.digest;
}
