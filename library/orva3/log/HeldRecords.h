#pragma once
// One thread's records held for the log files (RollingLogAppender's hold):
// for each file they are for (the log and the security log), their bytes
// one after another and where each ends, and the room of a record being
// made in place. The thread's alone; files are never freed (LogFile), so
// the runs may outlive the appenders that made them.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "orva3/log/LogFile.h"

namespace orva3::log {

// A thread's bytes for one file: grown, never shrunk, so that once they
// have grown a record costs no allocation.
class HeldBytes {
public:
    // Room for size more bytes at the end.
    char* extend(std::size_t size)
    {
        if (length + size > capacity) grow(length + size);
        char* room = data.get() + length;
        length += size;
        return room;
    }
    void append(std::string_view bytes) { std::memcpy(extend(bytes.size()), bytes.data(), bytes.size()); }
    std::string_view view() const { return std::string_view(data.get(), length); }
    std::size_t size() const { return length; }
    void clear() { length = 0; }
    // The last count bytes given back.
    void drop(std::size_t count) { length -= count; }

private:
    void grow(std::size_t needed);

    std::unique_ptr<char[]> data;
    std::size_t length = 0;
    std::size_t capacity = 0;
};

struct HeldRecords {
    struct Run {
        LogFile* file = nullptr;
        // The file's generation when the run's records were made.
        unsigned generation = 0;
        HeldBytes bytes;
        std::vector<std::size_t> ends;
    };
    // The index of no run: the loose bytes.
    static constexpr std::size_t LOOSE = ~std::size_t{0};

    bool holding = false;
    // Records held in the runs; none: nothing to write.
    std::size_t pending = 0;
    // Few files: a short list searched from the front, the last one found
    // first.
    std::vector<Run> runs;
    std::size_t lastRun = LOOSE;
    // A record made in place while the thread does not hold, and its file.
    HeldBytes loose;
    LogFile* looseFile = nullptr;
    // The run of a record being made in place (LOOSE: none), which no
    // other record may write out before it is whole.
    std::size_t begun = LOOSE;

    // This thread's.
    static HeldRecords& mine()
    {
        thread_local HeldRecords records;
        return records;
    }

    // The index of the run of the file's records, made when there is none.
    std::size_t runOf(LogFile* file)
    {
        if (lastRun != LOOSE && runs[lastRun].file == file && runs[lastRun].generation == file->generation())
            return lastRun;
        lastRun = findRun(file);
        return lastRun;
    }
    std::size_t findRun(LogFile* file);
    // Writes the records to their files, unless these were closed since.
    void write()
    {
        if (pending != 0) writeRuns();
    }
    void writeRuns();
    // A thread that ends keeps nothing back.
    ~HeldRecords() { write(); }
};

}  // namespace orva3::log
