#pragma once
// The log file's appender for log4cpp: a LogFile (the same file, size
// limit, backup names and numbers as log4cpp's rolling file appender,
// rolled after the record that reached the limit), written without a lock
// that every writer shares, and able to hold a thread's records to write
// them together.
//
// Holding: a thread that calls hold() keeps the records it makes from then
// on in its own buffer, in order, one buffer for each file (the log and
// the security log); release() writes them (one write per file, or one more
// each time the limit is reached inside them) and ends the hold. A
// session holds from the moment it has a command until it answers it, so a
// command's records cost one write and every record is in the file before
// the client reads the reply. A thread that ends with records held writes
// them as it ends; a buffer that grows past HELD_LIMIT is written at once.
//
// Threads: the held buffer is the thread's own (thread_local); the file
// takes concurrent writes (LogFile). Records held for a file that has been
// closed since (the log shut down) are dropped, as a record made after the
// log was shut down goes nowhere.
#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

#include <log4cpp/LayoutAppender.hh>

#include "orva3/log/HeldRecords.h"

namespace orva3::log {

class RollingLogAppender : public log4cpp::LayoutAppender {
public:
    // Held bytes beyond which a thread writes what it holds without waiting.
    static constexpr std::size_t HELD_LIMIT = 65536;

    // The file at fileName (a Linux path), continued, or made with mode.
    RollingLogAppender(const std::string& name, const std::string& fileName, size_t maxFileSize,
                       unsigned int maxBackupIndex, mode_t mode);
    ~RollingLogAppender() override;

    // From now on this thread's records to any appender of this kind wait
    // in its buffer. Holding twice is holding once. (These four run at
    // every command: written where they are called.)
    static void hold() { HeldRecords::mine().holding = true; }
    // Writes what this thread holds, in order, and ends the hold.
    static void release()
    {
        HeldRecords& records = HeldRecords::mine();
        records.write();
        records.holding = false;
    }
    // Writes what this thread holds and goes on holding.
    static void writeHeld() { HeldRecords::mine().write(); }
    // This thread holds its records now.
    static bool isHolding() { return HeldRecords::mine().holding; }

    // One record's bytes, laid out already, as _append would write them:
    // held while this thread holds, else written at once.
    void appendRecord(std::string_view record);
    // The same, made in place: room for a record of at most size bytes at
    // the end of this thread's buffer for the file, to be filled before
    // endRecord says how many it took (no other record of this file and
    // thread in between).
    struct Room {
        char* at;
        HeldRecords* records;
        // The run it is in, or HeldRecords::LOOSE.
        std::size_t run;
        std::size_t size;
    };
    [[gnu::always_inline]] Room beginRecord(std::size_t size)
    {
        HeldRecords& records = HeldRecords::mine();
        if (!records.holding) {
            records.loose.clear();
            records.looseFile = file;
            return Room{records.loose.extend(size), &records, HeldRecords::LOOSE, size};
        }
        const std::size_t run = records.runOf(file);
        records.begun = run;
        return Room{records.runs[run].bytes.extend(size), &records, run, size};
    }
    [[gnu::always_inline]] void endRecord(const Room& room, std::size_t size)
    {
        HeldRecords& records = *room.records;
        if (room.run == HeldRecords::LOOSE) {
            records.loose.drop(room.size - size);
            records.looseFile->write(records.loose.view());
            return;
        }
        HeldRecords::Run& run = records.runs[room.run];
        records.begun = HeldRecords::LOOSE;
        run.bytes.drop(room.size - size);
        run.ends.push_back(run.bytes.size());
        ++records.pending;
        if (run.bytes.size() >= HELD_LIMIT) records.write();
    }

    // A record begun but not made: its room given back.
    [[gnu::always_inline]] void abandonRecord(const Room& room)
    {
        HeldRecords& records = *room.records;
        if (room.run == HeldRecords::LOOSE) {
            records.loose.clear();
            return;
        }
        records.begun = HeldRecords::LOOSE;
        records.runs[room.run].bytes.drop(room.size);
    }

    // Lines that come through log4cpp (_append) are Shift_JIS: written in
    // UTF-8 when this is set. appendRecord takes the file's own bytes.
    void setUtf8(bool utf8);

    bool reopen() override;
    void close() override;
    void rollOver();

protected:
    void _append(const log4cpp::LoggingEvent& event) override;

private:
    LogFile* file;
    bool utf8 = false;
};

}  // namespace orva3::log
