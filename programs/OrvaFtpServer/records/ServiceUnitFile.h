#pragma once
// The systemd unit that the setup wizard installs on request and the
// removal wizard removes: orva-ftpd.service, filled in from the installed
// tree's cnf\orva-ftpd.service (run as root: a system unit run by the
// unprivileged user orva-ftpd, made when missing, who then owns the data
// folder and the FTP root) or cnf\orva-ftpd-user.service (run as a user:
// a unit of that user's systemd). What was installed is noted in the
// program folder's cnf\orva-ftpd-unit.txt, so that the removal takes back
// exactly that: the unit stopped, disabled and deleted, the user when the
// install made it, and the two folders given back to their owners.
//
// An install that fails at any step takes back every step before it, so
// that nothing of a service is left that no removal knows of; what cannot
// be taken back is named. systemctl, useradd, userdel and chown are run from
// PATH (SystemTool); what a failing one said is part of the step's text.
#include <string>
#include <vector>

class ServiceUnitFile {
public:
    ServiceUnitFile() = delete;

    static const char* const UNIT_NAME;     // "orva-ftpd.service"
    static const char* const SERVICE_USER;  // "orva-ftpd"

    // Whether the service manager the install would use answers (the
    // system's as root, the user's own otherwise): a container without
    // systemd, or a session without a user manager, has none. reason: why
    // not, Shift_JIS, for the settings page.
    static bool managerAnswers(std::string& reason);

    // Folders Win32 form. True when the unit is installed, enabled and
    // started. False: failures names the step that failed (Shift_JIS, for
    // the finish page) and every step made before it has been taken back;
    // left names what of them could not be.
    static bool install(const std::string& programDir, const std::string& dataDir, const std::string& rootDir,
                        std::vector<std::string>& failures, std::vector<std::string>& left);

    // What the installation noted: the unit's file and whether the install
    // made the user (for the removal's confirmation).
    struct Noted {
        bool present = false;
        bool system = false;
        std::string unit;  // Linux path
        bool userMade = false;
    };
    static Noted noted(const std::string& programDir);
    static bool isInstalled(const std::string& programDir);
    // Stops the unit the installation noted (nothing when none): the
    // removal's check for a running server comes after it.
    static void stop(const std::string& programDir);
    // Disables and deletes the noted unit, deletes the user the install made
    // and gives the folders back to the owners they had.
    static void remove(const std::string& programDir, std::vector<std::string>& failures);

    // The unit as installed from a template: the @...@ names filled in
    // (Linux paths, quoted where systemd reads a list).
    static std::string fill(const std::string& unitTemplate, const std::string& binDir, const std::string& dataDir,
                            const std::string& rootDir, bool protectHome);

    // Where units go; tests name a folder of their own (empty: the real
    // /etc/systemd/system, or ~/.config/systemd/user for a user).
    static void setUnitFolder(const std::string& linuxFolder);
};
