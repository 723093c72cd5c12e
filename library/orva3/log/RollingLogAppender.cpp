#include "orva3/log/RollingLogAppender.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <unistd.h>

#include <log4cpp/Layout.hh>

namespace orva3::log {

namespace {

// Guards every appender's file and size, and the list of live appenders.
// Both are made once and never destroyed: the logger's own finalizer deletes
// its appender during the static destruction, after locals like these
// would have gone.
std::mutex& fileLock()
{
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

std::vector<RollingLogAppender*>& liveAppenders()
{
    static std::vector<RollingLogAppender*>* const live = new std::vector<RollingLogAppender*>();
    return *live;
}

bool isLive(RollingLogAppender* appender)
{
    const std::vector<RollingLogAppender*>& live = liveAppenders();
    return std::find(live.begin(), live.end(), appender) != live.end();
}

}  // namespace

// One thread's held records: for each appender they are for (the log and
// the security log), their bytes one after another and where each ends.
struct RollingLogAppender::Held {
    struct Run {
        RollingLogAppender* owner = nullptr;
        std::string bytes;
        std::vector<std::size_t> ends;
    };
    bool holding = false;
    // Few appenders: a short list searched from the front.
    std::vector<Run> runs;

    Run& runOf(RollingLogAppender* owner)
    {
        for (Run& run : runs)
            if (run.owner == owner) return run;
        runs.push_back(Run{owner, std::string(), std::vector<std::size_t>()});
        return runs.back();
    }
    // Writes the records to their appenders, if they are still there.
    void write()
    {
        bool any = false;
        for (const Run& run : runs) any = any || !run.ends.empty();
        if (!any) return;
        std::lock_guard<std::mutex> guard(fileLock());
        for (Run& run : runs)
            if (!run.ends.empty() && isLive(run.owner))
                run.owner->writeRecords(run.bytes, run.ends.data(), run.ends.size());
        // An appender that has gone since keeps no run of this thread.
        runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Run& run) { return !isLive(run.owner); }),
                   runs.end());
        for (Run& run : runs) {
            run.bytes.clear();
            run.ends.clear();
        }
    }
    // A thread that ends keeps nothing back.
    ~Held() { write(); }
};

RollingLogAppender::Held& RollingLogAppender::held()
{
    thread_local RollingLogAppender::Held records;
    return records;
}

RollingLogAppender::RollingLogAppender(const std::string& name, const std::string& fileName,
                                       size_t maxFileSize, unsigned int maxBackupIndex,
                                       bool append, mode_t mode)
    : log4cpp::RollingFileAppender(name, fileName, maxFileSize, maxBackupIndex, append, mode),
      size(0), sizeKnown(false)
{
    std::lock_guard<std::mutex> guard(fileLock());
    liveAppenders().push_back(this);
}

RollingLogAppender::~RollingLogAppender()
{
    // Records still held by this thread go out before the file closes;
    // another thread's are dropped when it releases them.
    release();
    std::lock_guard<std::mutex> guard(fileLock());
    std::vector<RollingLogAppender*>& live = liveAppenders();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void RollingLogAppender::hold()
{
    held().holding = true;
}

void RollingLogAppender::release()
{
    Held& records = held();
    records.write();
    records.holding = false;
}

void RollingLogAppender::writeHeld()
{
    held().write();
}

bool RollingLogAppender::isHolding()
{
    return held().holding;
}

bool RollingLogAppender::reopen()
{
    std::lock_guard<std::mutex> guard(fileLock());
    sizeKnown = false;
    return log4cpp::RollingFileAppender::reopen();
}

void RollingLogAppender::rollOver()
{
    // Called under the lock by writeRecords. With no backups log4cpp keeps
    // the same file, so the size is asked again rather than taken as 0.
    log4cpp::RollingFileAppender::rollOver();
    sizeKnown = false;
}

void RollingLogAppender::_append(const log4cpp::LoggingEvent& event)
{
    appendRecord(_getLayout().format(event));
}

void RollingLogAppender::appendRecord(std::string_view record)
{
    Held& records = held();
    if (!records.holding) {
        const std::size_t end = record.size();
        std::lock_guard<std::mutex> guard(fileLock());
        writeRecords(record, &end, 1);
        return;
    }
    Held::Run& run = records.runOf(this);
    run.bytes += record;
    run.ends.push_back(run.bytes.size());
    if (run.bytes.size() >= HELD_LIMIT) records.write();
}

off_t RollingLogAppender::knownSize()
{
    if (!sizeKnown) {
        const off_t end = ::lseek(_fd, 0, SEEK_END);
        if (end < 0) return -1;
        size = end;
        sizeKnown = true;
    }
    return size;
}

void RollingLogAppender::writeRecords(std::string_view bytes, const std::size_t* ends,
                                      std::size_t count)
{
    const off_t limit = static_cast<off_t>(_maxFileSize);
    std::size_t start = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t end = ends[index];
        const off_t before = knownSize();
        const bool reachesLimit =
            before >= 0 && before + static_cast<off_t>(end - start) >= limit;
        if (!reachesLimit && index + 1 < count) continue;
        // The records up to this one in one write.
        std::size_t done = start;
        while (done < end) {
            const ssize_t written = ::write(_fd, bytes.data() + done, end - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        if (done == end && sizeKnown) {
            size += static_cast<off_t>(end - start);
        } else {
            sizeKnown = false;
        }
        start = end;
        const off_t after = knownSize();
        if (after >= 0 && after >= limit) rollOver();
    }
}

}  // namespace orva3::log
