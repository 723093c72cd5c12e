#pragma once
// The multipart uploads this node began in its object stores and has not
// seen end, kept in dat/multipart-uploads.jsonl of the data folder so that
// they outlive the process: a node killed mid-upload (kill -9, a lost
// machine) finds the uploads it left at its next start and aborts them
// (UploadSweeper), where nothing else would until the bucket's lifecycle
// rule. A site's nodes share a bucket: each aborts only the uploads of its
// own ledger, never one another node may still be writing.
//
// The file is JSON lines, appended and synced (fdatasync) before the
// upload's first part is sent and after the store said it ended:
//
//   {"begun":T,"store":"main","key":"site/acme/big.bin","upload":"2~x..."}
//   {"ended":"2~x...","store":"main","key":"site/acme/big.bin"}
//
// T is Unix seconds, keys are percent-encoded (a key may hold any byte).
// A last line cut short by a crash is skipped. At open, and whenever ended
// lines outnumber the uploads still open by COMPACT_AFTER, the file is
// written anew (temporary file, fsync, rename) with the open uploads alone,
// or removed when none is open: a node that never wrote to a store has no
// such file. An upload begun between the store's answer and its line
// reaching the disk is the one a kill can still leave: the bucket's
// lifecycle rule is for it.
//
// An upload is held while this process's client that began it may still
// complete or abort it; one read from the file (an earlier process's) or
// whose abort did not reach the store is held by nobody, and is the
// sweeper's to abort.
//
// Threads: any; one lock orders the file and the list.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "orva3/objectstore/UploadWatch.h"

class UploadLedger : public orva3::objectstore::UploadWatch {
public:
    struct Upload {
        std::string store;
        std::string key;
        std::string uploadId;
        long long begun = 0;  // Unix seconds
        bool held = false;
    };
    // Ended lines beyond the open uploads that make the file be written anew.
    static constexpr std::size_t COMPACT_AFTER = 256;

    UploadLedger() = default;
    ~UploadLedger() override;
    UploadLedger(const UploadLedger&) = delete;
    UploadLedger& operator=(const UploadLedger&) = delete;

    // The file below a data folder (Win32 form), as Linux names it ("" when
    // it cannot be named).
    static std::string pathIn(const std::string& dataDir);
    // The uploads the file holds (none of them held) taken in, the file
    // written anew with them alone; false with why when it cannot be
    // written (the ledger then keeps its list in memory alone).
    bool open(const std::string& path, std::string& why);

    void begun(const std::string& store, const std::string& key, const std::string& uploadId) override;
    void ended(const std::string& store, const std::string& key, const std::string& uploadId) override;
    void left(const std::string& store, const std::string& key, const std::string& uploadId) override;

    // The uploads nobody holds, oldest first.
    std::vector<Upload> unheld() const;
    // Every upload listed, held or not.
    std::vector<Upload> all() const;
    // Taken out without a word to the store (given up on).
    void forget(const Upload& upload);
    // The file's path ("" before open).
    std::string path() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return path_;
    }
    // Why the file could not be written since the last call ("": it could).
    std::string takeProblem();
    // The sweep has something to do: an upload nobody holds, or a problem
    // not yet taken.
    bool hasWork() const;
    // Called (from the thread that changed the ledger, outside its lock)
    // whenever a change leaves the ledger with work: the sweep, which
    // sleeps while there is none, is woken by it.
    void onWork(std::function<void()> nudge);

private:
    static std::string idOf(const std::string& store, const std::string& key, const std::string& uploadId);
    // One line appended and synced (the caller holds lock_).
    void append(const std::string& line);
    // The file written anew with the open uploads (the caller holds lock_).
    bool compact(std::string& why);
    void remove(const std::string& store, const std::string& key, const std::string& uploadId);
    // Tells onWork's listener when the ledger has work (the caller does not
    // hold lock_).
    void nudgeIfWork();
    bool hasWorkLocked() const;

    mutable std::mutex lock_;
    std::string path_;
    int fd_ = -1;
    std::map<std::string, Upload> uploads_;
    std::size_t endedLines_ = 0;
    std::string problem_;
    std::function<void()> nudge_;
};
