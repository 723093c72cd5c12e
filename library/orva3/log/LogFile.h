#pragma once
// A log file that rolls over at a size, written by any number of threads
// without a lock they share.
//
// Each write is one write(2) of whole records to the file opened with
// O_APPEND, so the kernel keeps the bytes of a write together and puts
// them at the file's end; the file's size is counted in an atomic. The
// thread whose write takes the size to the limit rolls the file over, as
// log4cpp's rolling appender does (the oldest backup removed, the others
// renamed one number up, "NAME.1" (zero-padded to the width of the largest
// number), the file itself the first of them, a new file in its place),
// and then puts the new file under the very descriptor number the writers
// use (dup3): a thread that writes meanwhile writes its whole records to
// the old file or to the new one, never to a descriptor closed or reused.
// Only rolling threads take a lock, the roll's own.
//
// A file is never freed: close() points its descriptor at /dev/null (a
// record that comes after it goes nowhere) and leaves the object to the
// next open(), which points the same descriptor at its own file. A thread
// that still holds records for a closed file tells by its generation.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace orva3::log {

class LogFile {
public:
    // The file at path (a Linux path), continued or made with mode, rolled
    // at maxFileSize bytes with maxBackupIndex older files (at least one,
    // as log4cpp keeps). Never null: a file that does not open takes
    // writes nowhere, and its next roll tries the path again.
    static LogFile* open(const std::string& path, std::size_t maxFileSize, unsigned int maxBackupIndex,
                         mode_t mode);
    // Writes nowhere from now on; the object goes back to be reused.
    void close();

    // Bumped by close(): records held for an earlier generation are dropped.
    unsigned generation() const { return generation_.load(std::memory_order_acquire); }

    // Records laid out already, one after another in bytes, each ending at
    // one of ends: written in as few writes as the size limit allows,
    // rolling the file after the record that reaches it, as one record at
    // a time would.
    void write(std::string_view bytes, const std::size_t* ends, std::size_t count)
    {
        if (count == 0) return;
        const std::size_t total = ends[count - 1];
        const long long limit = static_cast<long long>(maxFileSize_);
        const long long length = static_cast<long long>(total);
        // Most writes leave the file below its limit: all in one, no roll.
        if (size_.load(std::memory_order_relaxed) + length < limit) [[likely]] {
            writeAll(bytes.data(), total);
            if (size_.fetch_add(length, std::memory_order_relaxed) + length >= limit) rollIfFull();
            return;
        }
        writeRolling(bytes, ends, count);
    }
    // One record.
    void write(std::string_view record);

    // The roll, as after a write that reached the limit.
    void rollOver();
    // The file's name opened again (after someone else moved it away).
    bool reopen();

    const std::string& path() const { return path_; }

private:
    LogFile() = default;
    // The descriptor number this object keeps for its life, pointed at
    // the file at path (made when there is none); false when it does not
    // open (the descriptor then writes nowhere).
    bool pointAtPath();
    // Writes every byte of the range; false when the file refused some.
    bool writeAll(const char* data, std::size_t length);
    // The name of the older file number index.
    std::string backupName(unsigned int index) const;
    // Rolls unless another thread is rolling (it takes care of it).
    void rollIfFull();
    // write, when the records may reach the limit.
    void writeRolling(std::string_view bytes, const std::size_t* ends, std::size_t count);

    int fd_ = -1;
    std::string path_;
    std::size_t maxFileSize_ = 0;
    unsigned int maxBackupIndex_ = 1;
    mode_t mode_ = 0640;
    std::atomic<long long> size_{0};
    std::atomic<unsigned> generation_{0};
    std::mutex rollLock_;
};

}  // namespace orva3::log
