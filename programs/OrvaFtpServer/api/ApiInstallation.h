#pragma once
// The admin API's edits (its write routes) as administration operations
// see them (AdminInstallation.h): the server's own data folder, the lock
// its reload and write-back take too (threads of the server take turns),
// and an answer only once the server has taken the edit: the service
// reloads its files (ReloadRounds.h) and, on a PostgreSQL store, its
// follower reads the store again (StoreFollower::readAgain). Every change
// is recorded (2000130, also in the security log) with who asked. A server
// with its settings window takes no edit from here: its window holds the
// records and writes them back when it closes.
//
// What an operation tells is kept for the answer and the record; paths are
// taken only in their absolute Linux form.
#include <string>
#include <vector>

#include "../administration/AdminInstallation.h"
#include "ApiContext.h"

class ApiInstallation : public AdminInstallation {
public:
    ApiInstallation(const ApiContext& context, std::string caller);
    ~ApiInstallation() override;

    const std::string& getDataDir() override;
    void tell(const std::string& line) override;
    void warn(const std::string& line) override;
    bool takesRelativePaths() const override { return false; }

    const std::vector<std::string>& told() const { return said; }
    const std::vector<std::string>& warnings() const { return warned; }

    // How long an edit waits for the server to take it, in seconds.
    static constexpr int TAKE_SECONDS = 30;

protected:
    void checkHolder() override;
    void afterEdit() override;

private:
    const ApiContext& context;
    const std::string caller;
    std::string dataDir;
    std::vector<std::string> said;
    std::vector<std::string> warned;
    // The lines recorded so far.
    std::size_t recorded = 0;
};
