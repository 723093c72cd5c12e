#pragma once
// The installation that orva-ftpd-admin works on (AdminInstallation.h of
// the administration library), and what the command line adds to an edit.
//
// The data folder is the one named by --data-dir, else the one that the
// installed tree's cnf\initial.xml names (the tree this program's own bin
// folder belongs to, as for the server). Run as root on a data folder that
// another user owns (the service's user), the command becomes that user
// first, so that every file it writes stays the service's.
//
// Who runs on the folder decides the rest of an edit (ServerRunFile.h):
//   - no server: the files are simply changed;
//   - a server of any mode (a service, a settings window, one headless,
//     however it was started) that answers on its admin API's socket: the
//     edit is handed to it (AdminForward.h), and it changes its records
//     and files itself: every edit the API has a route for, at once;
//   - a service that does not answer there, or an edit the API has no
//     route for (api-token, store import and export): the files are
//     changed and the service is told to reload (SIGHUP), while the lock is
//     still held, so that a stop that comes meanwhile reloads before it
//     writes its records back;
//   - a server with its settings window (shown or headless), the same:
//     refused before anything is written, saying whether its API does not
//     answer or takes no such edit, since it would never read the edit and
//     would write its own copy beside it when it ends.
// What an operation tells goes to standard output; what it warns of to
// standard error.
#include <string>
#include <sys/types.h>

#include "../OrvaFtpServer/administration/AdminInstallation.h"

class AdminTree : public AdminInstallation {
public:
    // dataDirOption: a Linux path, or empty for the installed tree's. The
    // folder is looked for at its first use, so that a command checks its
    // own words first.
    explicit AdminTree(const std::string& dataDirOption);
    ~AdminTree() override;

    const std::string& getDataDir() override;
    void tell(const std::string& line) override;
    void warn(const std::string& line) override;

protected:
    void checkHolder() override;
    void edited() override;

private:
    std::string dataDirOption;
    std::string dataDir;
    pid_t servicePid = 0;
};
