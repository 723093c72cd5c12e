#pragma once
// The settings window's Apply as administration operations see it: an edit
// made inside the running server (RunningInstallation.h), as the admin
// API's and the web console's are, on the same records with the same
// checks; each change is recorded (2000131, also in the security log)
// naming the desktop's user who asked.
//
// Threads: user-interface thread only.
#include <optional>
#include <string>
#include <vector>

#include "../edits/RunningInstallation.h"

class WindowInstallation : public RunningInstallation {
public:
    WindowInstallation();
    ~WindowInstallation() override;

    void tell(const std::string& line) override;
    // What the command line warns of is for the command line.
    void warn(const std::string&) override {}

    // The failure rules' switch (config.xml), set in the same edit as the
    // rules.
    void writeFailures(const DataFailureList& failures) override;
    void setFailureSwitch(bool on) { failureSwitch = on; }

    // A refusal as the window shows it (Shift_JIS): a store's with the
    // window's words before its reason.
    static std::string shown(const AdminError& refusal);

protected:
    void done() override;

private:
    std::string caller;
    std::vector<std::string> said;
    std::optional<bool> failureSwitch;
};
