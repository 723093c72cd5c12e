#pragma once
// The settings window's Apply as administration operations see it
// (AdminInstallation.h): the records edited are the running server's own
// (dataAccountList, dataFailureList, the settings records), which this
// program writes back to their files when it ends; on a PostgreSQL store
// the store takes the lists at once, and a store that cannot leaves
// everything as it was. So the window's edits pass the checks the command
// line's and the API's pass, and each change is recorded (2000131, also in
// the security log) naming the desktop's user who asked.
//
// Threads: user-interface thread only; the running records are read and
// replaced under DataLock, so a session sees an edit whole or not at all.
#include <optional>
#include <string>

#include "../administration/AdminInstallation.h"

class WindowInstallation : public AdminInstallation {
public:
    WindowInstallation();
    ~WindowInstallation() override;

    const std::string& getDataDir() override;
    void tell(const std::string& line) override;
    // What the command line warns of is for the command line.
    void warn(const std::string&) override {}

    SettingsRecord readSettings(const SettingsFile& file) override;
    void writeSettings(const SettingsRecord& settings) override;
    DataAccountList readAccounts() override;
    DataFailureList readFailures() override;
    // The fail counts sessions counted meanwhile are kept.
    void writeAccounts(const DataAccountList& accounts) override;
    void writeFailures(const DataFailureList& failures) override;
    // The site's settings reach a store from the files it imports.
    void writeSiteSettings(const std::vector<const SettingsRecord*>&) override {}

    // The failure rules' switch, set in the same step as the rules.
    void setFailureSwitch(bool on) { failureSwitch = on; }

    // A refusal as the window shows it (Shift_JIS): a store's with the
    // window's words before its reason.
    static std::string shown(const AdminError& refusal);

protected:
    // The window holds the data folder: nobody else edits it meanwhile.
    void checkHolder() override {}
    void afterEdit() override;
    bool locksFiles() const override { return false; }

private:
    std::string dataDir;
    std::string caller;
    std::vector<std::string> said;
    std::optional<bool> failureSwitch;
};
