/*
 * Lets a fresh stamp choose the target, then hands the caller's write function either the path
 * itself or a free dated name. Checking and writing are separate steps; the data folder's lock
 * keeps other programs that take it from editing in between.
 */
#include "DataFileWriteBack.h"

#include <sys/stat.h>

#include <win32/path.h>

#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

constexpr int MESSAGE_KEPT_BESIDE = 3000102;

bool exists(const std::string& path)
{
    // lstat does not follow links, so a dangling symbolic link also counts as a taken name.
    std::string linuxPath;
    struct stat info {};
    return win32::toLinuxPath(path, linuxPath) && lstat(linuxPath.c_str(), &info) == 0;
}

// The written copy gets the kept file's permissions: a copy of the accounts
// is as secret as they are.
void copyMode(const std::string& from, const std::string& to)
{
    std::string linuxFrom;
    std::string linuxTo;
    struct stat info {};
    if (win32::toLinuxPath(from, linuxFrom) && win32::toLinuxPath(to, linuxTo) &&
        stat(linuxFrom.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        chmod(linuxTo.c_str(), info.st_mode & 07777);
}

}  // namespace

std::string DataFileWriteBack::besideName(const std::string& path, std::time_t when)
{
    std::tm parts{};
    gmtime_r(&when, &parts);
    char stamp[32];
    // Hyphens stand in the time because a Win32 file name cannot hold colons.
    std::strftime(stamp, sizeof stamp, ".%Y-%m-%dT%H-%M-%S", &parts);
    return path + stamp;
}

std::string DataFileWriteBack::write(const std::string& path, const DataFileStamp& read,
                                     const std::function<bool(const std::string&)>& write)
{
    // A file that cannot be read, or a stamp never taken, also compares unequal and sends the
    // write to the dated name.
    if (read.sameAs(DataFileStamp::of(path))) return write(path) ? path : std::string();

    const std::string dated = besideName(path, std::time(nullptr));
    std::string beside = dated;
    // With the dated name and "-2" both taken, this stops at "-3". It gives up after "-999", which
    // may be taken too, hence the second check below.
    for (int n = 2; exists(beside) && n < 1000; ++n) beside = dated + "-" + std::to_string(n);
    if (exists(beside) || !write(beside)) return std::string();
    copyMode(path, beside);
    if (orva3::log::Logger::isEnabled(MESSAGE_KEPT_BESIDE)) {
        orva3::type::PairList values;
        values.add("FILE", path);
        values.add("WRITTEN", beside);
        orva3::log::Logger::output(MESSAGE_KEPT_BESIDE, values, "DataFileWriteBack", "write", __LINE__);
    }
    return beside;
}
