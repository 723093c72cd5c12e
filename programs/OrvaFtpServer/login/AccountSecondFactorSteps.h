#pragma once
// The second factor's time steps taken on this server (AccountSecondFactor),
// each account's last one, kept in the data folder's dat/code-steps.txt so
// that a code taken before the server stopped is not taken after it starts
// again. On a site the store keeps them too, across its servers
// (StoreCodeSteps.h); this file is the server's own, for a site and alone.
//
// Only a step a code could still match is kept: a code matches one step
// either side of now, so a step older than that can never be taken again
// whatever is kept, and the file holds the accounts that took a code in the
// last minute and a half at most. It is replaced whole at each step taken
// (a new file renamed over it, the folder flushed: a reader or a crash
// finds the old list or the new one), owner-only, and read at the first
// step taken on the folder. "STEP NAME\n" a line, the name as the records
// hold it; a line that does not read so is skipped.
//
// Threads: any; one lock orders the steps and the file's writes.
#include <map>
#include <mutex>
#include <string>

class AccountSecondFactorSteps {
public:
    static const char* const FILE;  // "\dat\code-steps.txt"
    // The web console's administrators' steps, a list of their own: their
    // names are not the accounts'.
    static const char* const CONSOLE_FILE;  // "\dat\console-code-steps.txt"

    // file: the list's file below the data folder.
    explicit AccountSecondFactorSteps(const char* file = FILE) : file(file) {}

    // The account's step taken unless it or a later one was, at currentStep
    // (the clock's step now). dataDir: the data folder (Win32 form), whose
    // file is read at its first step and written at each; empty: kept in
    // memory alone.
    bool take(const std::string& dataDir, const std::string& account, long long step, long long currentStep);

    // The server's own.
    static AccountSecondFactorSteps& global();

private:
    const char* const file;
    std::mutex lock;
    std::string folder;
    bool loaded = false;
    std::map<std::string, long long> taken;

    void load(const std::string& linuxPath);
    void forgetPast(long long currentStep);
    void write(const std::string& linuxPath) const;
};
