#pragma once
// The hooks' deliveries kept on disk, so that an event a hook takes is
// delivered though its receiver is away for a while, or the server stops
// or ends before it could: log/hooks/journal.jsonl of the data folder, an
// append-only file of JSON lines, each what happened to one delivery (one
// hook's work on one event):
//
//   {"add":SEQ,"hook":H,"lane":"...","event":{...}}     queued
//                  (a replayed one with "since":T, its replay's time)
//   {"retry":SEQ,"attempts":N,"error":"...","at":T}     a try failed; the next at T
//   {"done":SEQ,"attempts":N}                           delivered
//   {"failed":SEQ,"attempts":N,"error":"...","at":T}    given up: a dead letter
//   {"moved":SEQ}                                        in the site's queue now
//                                                       (HookSiteQueue.h)
//   {"replayed":SEQ}                                     a dead letter queued again
//                                                       (HookReplay.h)
//   {"tally":{"H":{"delivered":N,"failed":N,"error":"...","at":T}}}
//                                                       counts a compaction carried
//
// T is milliseconds since the epoch. The file is read whole at the start; a
// last line cut short by a crash is skipped. Once the lines of deliveries
// done outweigh those still pending, it is written anew (a temporary file,
// fsync, rename) with the tally, the dead letters kept (the last DEAD_KEPT)
// and the pending deliveries alone. Appends reach the file at once
// (write(2): a process that ends keeps them); sync() takes them to the
// disk, which the runner does before it delivers what it appended.
//
// The same reading serves orva-ftpd-admin's "hooks status" (status()),
// which reads the file as the server left it.
//
// Threads: HookJournalState is its owner's to lock; a HookJournal's
// appends and compactions are its owner's to order (the runner's lock),
// sync may run beside them.
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

// One hook's work on one event.
struct HookDelivery {
    long long seq = 0;
    long long hook = 0;
    std::string lane;      // deliveries of one lane go out in their order
    nlohmann::json event;  // the body sent, its event_id and node included
    int attempts = 0;      // tries that failed so far (delivered: every try)
    long long at = 0;      // the next try (pending) or the end (a dead letter)
    std::string error;     // why the last try failed
    // Where the time bound of its tries starts (ms): its replay's time;
    // 0, its event's.
    long long since = 0;
};

// What one hook's deliveries came to over the journal's life.
struct HookTally {
    long long delivered = 0;
    long long failed = 0;
    std::string error;  // the last error of any try, and when
    long long at = 0;
};

struct HookJournalState {
    static constexpr std::size_t DEAD_KEPT = 1000;

    std::map<long long, HookDelivery> pending;  // by seq: the order they were queued
    std::deque<HookDelivery> dead;              // the last DEAD_KEPT dead letters
    std::map<long long, HookTally> tally;       // by hook
    long long lastSeq = 0;
    std::size_t resolved = 0;  // lines of the file that no longer matter

    // One line's change; a line of no known form changes nothing.
    void apply(const nlohmann::json& line);
    // Whether the file is worth writing anew.
    bool wantsCompaction() const;
};

class HookJournal {
public:
    HookJournal() = default;
    ~HookJournal();
    HookJournal(const HookJournal&) = delete;
    HookJournal& operator=(const HookJournal&) = delete;

    // The file below a data folder, as Linux names it ("" when it cannot
    // be named).
    static std::string pathIn(const std::string& dataDir);
    // What the file holds (a missing file: nothing).
    static HookJournalState read(const std::string& path);

    // Reads the file into state, writes it anew and keeps it open for
    // appends; false (why) when its folder or file cannot be made.
    bool open(const std::string& path, HookJournalState& state, std::string& why);
    bool isOpen() const;
    void close();

    // One line to the file's end (and to nothing when it is not open).
    void append(const nlohmann::json& line);
    // What was appended, on the disk.
    void sync();
    // The file written anew from state; false leaves the old one.
    bool compact(HookJournalState& state);

private:
    std::string path_;
    std::mutex fileLock_;  // the descriptor, swapped by a compaction
    int fd_ = -1;
    unsigned long long appended_ = 0;
    unsigned long long synced_ = 0;
};
