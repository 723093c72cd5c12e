#pragma once
// Which server runs on a data folder, and how: dat\OrvaFtpServer.run holds
// "<process id> <mode>\n" (mode "service", "window", or "headless" for the
// settings window's program run without a display) and the running
// server keeps an flock on it for its whole life, so a crashed server's file
// counts for nothing. orva-ftpd-admin reads it to learn whether to signal a
// service to reload, or to refuse because a server with its settings window
// (shown or headless) would write its own copies back over the edit when it
// ends.
#include <string>
#include <sys/types.h>

class ServerRunFile {
public:
    ServerRunFile() = delete;

    static const char* const RUN_FILE;  // "\dat\OrvaFtpServer.run"
    static const char* const MODE_SERVICE;
    static const char* const MODE_WINDOW;
    static const char* const MODE_HEADLESS;
    // Whether a mode is the settings window's program's (shown or not),
    // which holds its settings until it ends.
    static bool isWindowProgram(const std::string& mode);

    enum Claim {
        CLAIMED,     // this process now holds the file until it ends
        TAKEN,       // another running server holds it (owner set)
        UNAVAILABLE  // the file cannot be made (a read-only tree): not held
    };
    // Takes the data folder's run file (Win32 form) for this process.
    static Claim claim(const std::string& dataDir, const std::string& mode, pid_t& owner);

    // Whether a running server holds the run file; its process id and mode
    // then (pid 0 and an empty mode for one that is starting). False when
    // none runs (or the file is not there).
    static bool probe(const std::string& dataDir, pid_t& pid, std::string& mode);
};
