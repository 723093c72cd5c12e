#pragma once
// The log file's appender: log4cpp's rolling file appender (same file, same
// size limit, same backup names and numbers, rolled after the record that
// reached the limit), which counts the file's size itself instead of asking
// the file after every record, and which can hold a thread's records to
// write them together.
//
// Holding: a thread that calls hold() keeps the records it makes from then
// on in its own buffer, in order, one buffer for each appender (the log and
// the security log); release() writes them (one write per file, or one more
// each time the limit is reached inside them) and ends the hold. A
// session holds from the moment it has a command until it answers it, so a
// command's records cost one write and every record is in the file before
// the client reads the reply. A thread that ends with records held writes
// them as it ends; a buffer that grows past HELD_LIMIT is written at once.
//
// Threads: the held buffer is the thread's own (thread_local). The file,
// its counted size and the roll are guarded by one lock, taken by each
// write; the list of live appenders is under the same lock, so a thread
// that releases records after its appender has gone drops them, as a
// record made after the log was shut down goes nowhere.
#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

#include <log4cpp/RollingFileAppender.hh>

namespace orva3::log {

class RollingLogAppender : public log4cpp::RollingFileAppender {
public:
    // Held bytes beyond which a thread writes what it holds without waiting.
    static constexpr std::size_t HELD_LIMIT = 65536;

    RollingLogAppender(const std::string& name, const std::string& fileName, size_t maxFileSize,
                       unsigned int maxBackupIndex, bool append, mode_t mode);
    ~RollingLogAppender() override;

    // From now on this thread's records to any appender of this kind wait
    // in its buffer. Holding twice is holding once.
    static void hold();
    // Writes what this thread holds, in order, and ends the hold.
    static void release();
    // Writes what this thread holds and goes on holding.
    static void writeHeld();
    // This thread holds its records now.
    static bool isHolding();

    // One record's bytes, laid out already, as _append would write them:
    // held while this thread holds, else written at once.
    void appendRecord(std::string_view record);

    bool reopen() override;
    void rollOver() override;

protected:
    void _append(const log4cpp::LoggingEvent& event) override;

private:
    struct Held;
    // This thread's held records.
    static Held& held();

    // Writes records (each ends at one of ends) under the lock, rolling the
    // file after the record that reaches the limit, as one record at a time
    // would have.
    void writeRecords(std::string_view bytes, const std::size_t* ends, std::size_t count);
    // The file's size, asked of the file only when it is not known (first
    // write, after a roll or a reopen, after a failed write).
    off_t knownSize();

    off_t size;
    bool sizeKnown;
};

}  // namespace orva3::log
