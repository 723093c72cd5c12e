#pragma once
// A system tool (systemctl, useradd, userdel, chown) run from PATH, the way
// the setup and removal wizards run them: standard input empty, what it
// writes on standard output and standard error kept, so that a step that
// failed can say on the wizard's page what the tool said, not only on a
// terminal nobody may be looking at.
#include <string>
#include <vector>

class SystemTool {
public:
    SystemTool() = delete;

    struct Result {
        int status = -1;     // the exit status; -1: not run, or ended by a signal
        std::string output;  // standard output and standard error, as written
    };

    // Runs the words (the first is the program, looked up on PATH) and waits.
    static Result run(const std::vector<std::string>& words);

    // What the tool said, for a page (Shift_JIS): its last lines joined,
    // characters without a Shift_JIS form left out, a long text cut.
    static std::string said(const std::string& output);
};
