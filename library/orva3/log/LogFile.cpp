#include "orva3/log/LogFile.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orva3::log {

namespace {

// Closed files waiting to be opened again. Made once and never destroyed:
// a thread may write its last records as the program's statics go.
std::mutex& poolLock()
{
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

std::vector<LogFile*>& pool()
{
    static std::vector<LogFile*>* const files = new std::vector<LogFile*>();
    return *files;
}

int openDevNull()
{
    return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// The digits of the largest backup number: the width of every number, as
// log4cpp pads them ("NAME.01" beside "NAME.10").
unsigned int widthOf(unsigned int number)
{
    unsigned int width = 1;
    for (; number >= 10; number /= 10) ++width;
    return width;
}

}  // namespace

LogFile* LogFile::open(const std::string& path, std::size_t maxFileSize, unsigned int maxBackupIndex, mode_t mode)
{
    LogFile* file = nullptr;
    {
        std::lock_guard<std::mutex> guard(poolLock());
        if (!pool().empty()) {
            file = pool().back();
            pool().pop_back();
        }
    }
    if (file == nullptr) file = new LogFile();
    file->path_ = path;
    file->maxFileSize_ = maxFileSize;
    // log4cpp keeps one older file at the least.
    file->maxBackupIndex_ = maxBackupIndex > 0 ? maxBackupIndex : 1;
    file->mode_ = mode;
    file->pointAtPath();
    return file;
}

void LogFile::close()
{
    generation_.fetch_add(1, std::memory_order_acq_rel);
    const int nowhere = openDevNull();
    if (nowhere >= 0) {
        ::dup3(nowhere, fd_, O_CLOEXEC);
        ::close(nowhere);
    }
    std::lock_guard<std::mutex> guard(poolLock());
    pool().push_back(this);
}

bool LogFile::pointAtPath()
{
    int made = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode_);
    const bool opened = made >= 0;
    if (!opened) made = openDevNull();
    if (fd_ < 0) {
        fd_ = made;
    } else if (made >= 0) {
        ::dup3(made, fd_, O_CLOEXEC);
        ::close(made);
    }
    const off_t end = opened ? ::lseek(fd_, 0, SEEK_END) : 0;
    size_.store(end > 0 ? end : 0, std::memory_order_relaxed);
    return opened;
}

bool LogFile::reopen()
{
    std::lock_guard<std::mutex> guard(rollLock_);
    return pointAtPath();
}

bool LogFile::writeAll(const char* data, std::size_t length)
{
    while (length > 0) {
        // Straight to the kernel: libc's write marks a cancellation point
        // around the call, which costs a command's records more than the
        // rest of their write, and no thread here is ever cancelled.
        const long written = ::syscall(SYS_write, fd_, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void LogFile::write(std::string_view record)
{
    const std::size_t end = record.size();
    write(record, &end, 1);
}

void LogFile::writeRolling(std::string_view bytes, const std::size_t* ends, std::size_t count)
{
    const long long limit = static_cast<long long>(maxFileSize_);
    std::size_t start = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t end = ends[index];
        const long long length = static_cast<long long>(end - start);
        const bool reachesLimit = size_.load(std::memory_order_relaxed) + length >= limit;
        if (!reachesLimit && index + 1 < count) continue;
        // The records up to this one in one write.
        writeAll(bytes.data() + start, end - start);
        const long long after = size_.fetch_add(length, std::memory_order_relaxed) + length;
        start = end;
        if (after >= limit) rollIfFull();
    }
}

void LogFile::rollIfFull()
{
    std::unique_lock<std::mutex> rolling(rollLock_, std::try_to_lock);
    // Another thread rolls it, or has just rolled it.
    if (!rolling.owns_lock() || size_.load(std::memory_order_relaxed) < static_cast<long long>(maxFileSize_)) return;
    ::unlink(backupName(maxBackupIndex_).c_str());
    for (unsigned int index = maxBackupIndex_; index > 1; --index)
        ::rename(backupName(index - 1).c_str(), backupName(index).c_str());
    ::rename(path_.c_str(), backupName(1).c_str());
    pointAtPath();
}

void LogFile::rollOver()
{
    size_.store(static_cast<long long>(maxFileSize_), std::memory_order_relaxed);
    rollIfFull();
}

std::string LogFile::backupName(unsigned int index) const
{
    std::string number = std::to_string(index);
    const unsigned int width = widthOf(maxBackupIndex_);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return path_ + "." + number;
}

}  // namespace orva3::log
