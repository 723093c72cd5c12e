#pragma once
// The ban list in the data folder: dat\ban.txt, one ban a line,
//   address TAB since TAB until TAB repeat TAB score TAB causes TAB version
// (times in seconds since the epoch, causes in Shift_JIS), after a comment
// line that says so. A line without the version (an older program's)
// reads at version 0; an older program reads a line with it whole, the
// version then the end of its causes. Every operation holds the data folder's lock
// (DataFileLock) from its read to its write, so the server's bans and
// orva-ftpd-admin's edits never undo each other, and the file is replaced
// through a temporary file and a rename (".ban.txt.tmp<pid>-<n>", which the
// next start removes if a kill leaves one): a cut write leaves the old list
// whole. Owner-only, like the rest of dat. A line that does not read is
// left out; bans whose memory has passed are dropped at each write.
#include <atomic>
#include <string>

#include "BanStore.h"

class BanFile : public BanStore {
public:
    // dataDir: the data folder in Win32 form. memorySeconds: how long a
    // ended ban is kept (see BanStore.h).
    explicit BanFile(std::string dataDir, long long memorySeconds = 0);

    void setMemory(long long seconds) { memorySeconds = seconds; }

    bool load(std::vector<Ban>& bans) override;
    bool save(const std::vector<Ban>& bans) override;
    bool add(const Ban& ban) override;
    bool remove(const std::string& address) override;
    std::vector<Ban> list() override;
    // The data folder's lock, which a reload of the server holds too.
    std::unique_ptr<Hold> hold() override;

    static const char* const FILE_NAME;  // "\dat\ban.txt"
    // The file's Linux path.
    std::string path() const;

    // A line of the file, and back.
    static std::string format(const Ban& ban);
    static bool parse(const std::string& line, Ban& ban);

private:
    std::string dataDir;
    // A reload sets it while sessions ban.
    std::atomic<long long> memorySeconds;

    // Without the lock: the caller holds it.
    bool read(std::vector<Ban>& bans) const;
    bool write(const std::vector<Ban>& bans) const;
};
