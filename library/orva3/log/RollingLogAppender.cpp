#include "orva3/log/RollingLogAppender.h"

#include <cstring>
#include <memory>
#include <vector>

#include <log4cpp/Layout.hh>

#include "orva3/log/LogFile.h"
#include "orva3/log/RecordText.h"

namespace orva3::log {

void HeldBytes::grow(std::size_t needed)
{
    std::size_t grown = capacity < 4096 ? 4096 : capacity * 2;
    while (grown < needed) grown *= 2;
    std::unique_ptr<char[]> larger(new char[grown]);
    if (length > 0) std::memcpy(larger.get(), data.get(), length);
    data = std::move(larger);
    capacity = grown;
}

std::size_t HeldRecords::findRun(LogFile* file)
{
    const unsigned generation = file->generation();
    for (std::size_t at = 0; at < runs.size(); ++at) {
        Run& run = runs[at];
        if (run.file != file) continue;
        if (run.generation != generation) {
            // Records for the file before it was closed go nowhere.
            run.bytes.clear();
            run.ends.clear();
            run.generation = generation;
        }
        return at;
    }
    runs.emplace_back();
    runs.back().file = file;
    runs.back().generation = generation;
    return runs.size() - 1;
}

void HeldRecords::writeRuns()
{
    pending = 0;
    for (Run& run : runs) {
        if (run.ends.empty()) continue;
        if (run.file->generation() == run.generation)
            run.file->write(std::string_view(run.bytes.view()), run.ends.data(), run.ends.size());
        run.bytes.clear();
        run.ends.clear();
    }
}

RollingLogAppender::RollingLogAppender(const std::string& name, const std::string& fileName,
                                       size_t maxFileSize, unsigned int maxBackupIndex, mode_t mode)
    : log4cpp::LayoutAppender(name), file(LogFile::open(fileName, maxFileSize, maxBackupIndex, mode))
{
}

RollingLogAppender::~RollingLogAppender()
{
    // Records still held by this thread go out before the file closes;
    // another thread's are dropped when it releases them.
    release();
    file->close();
}

bool RollingLogAppender::reopen()
{
    return file->reopen();
}

void RollingLogAppender::close()
{
    // The file stays open until the appender goes: log4cpp calls close
    // when it is done with an appender, then deletes it.
}

void RollingLogAppender::rollOver()
{
    file->rollOver();
}

void RollingLogAppender::setUtf8(bool value)
{
    utf8 = value;
}

void RollingLogAppender::_append(const log4cpp::LoggingEvent& event)
{
    const std::string line = _getLayout().format(event);
    if (!utf8) {
        appendRecord(line);
        return;
    }
    std::string converted;
    RecordText::appendUtf8(converted, line);
    appendRecord(converted);
}

void RollingLogAppender::appendRecord(std::string_view record)
{
    HeldRecords& records = HeldRecords::mine();
    if (!records.holding) {
        file->write(record);
        return;
    }
    HeldRecords::Run& run = records.runs[records.runOf(file)];
    run.bytes.append(record);
    run.ends.push_back(run.bytes.size());
    ++records.pending;
    // Not while a record is being made in place: its bytes are not whole.
    if (run.bytes.size() >= HELD_LIMIT && records.begun == HeldRecords::LOOSE) records.write();
}


}  // namespace orva3::log
