#pragma once
// The systemd unit that the setup wizard installs on request and the
// removal wizard removes: orva-ftpd.service, filled in from the installed
// tree's cnf\orva-ftpd.service (run as root: a system unit run by the
// unprivileged user orva-ftpd, made when missing, who then owns the data
// folder and the FTP root) or cnf\orva-ftpd-user.service (run as a user:
// a unit of that user's systemd). What was installed is noted in the
// program folder's cnf\orva-ftpd-unit.txt, so that the removal takes back
// exactly that: the unit stopped, disabled and deleted, and the user when
// the install made it.
//
// systemctl, useradd, userdel and chown are run from PATH; a step that
// fails is named in failures (Shift_JIS, for the finish page) and the next
// ones still run where they can.
#include <string>
#include <vector>

class ServiceUnitFile {
public:
    ServiceUnitFile() = delete;

    static const char* const UNIT_NAME;     // "orva-ftpd.service"
    static const char* const SERVICE_USER;  // "orva-ftpd"

    // Folders Win32 form. True when the unit is installed and enabled.
    static bool install(const std::string& programDir, const std::string& dataDir, const std::string& rootDir,
                        std::vector<std::string>& failures);
    // The installation noted a unit.
    static bool isInstalled(const std::string& programDir);
    // Stops the unit the installation noted (nothing when none): the
    // removal's check for a running server comes after it.
    static void stop(const std::string& programDir);
    // Disables and deletes the noted unit (and the user the install made).
    static void remove(const std::string& programDir, std::vector<std::string>& failures);

    // The unit as installed from a template: the @...@ names filled in
    // (Linux paths, quoted where systemd reads a list).
    static std::string fill(const std::string& unitTemplate, const std::string& binDir, const std::string& dataDir,
                            const std::string& rootDir, bool protectHome);

    // Where units go; tests name a folder of their own (empty: the real
    // /etc/systemd/system, or ~/.config/systemd/user for a user).
    static void setUnitFolder(const std::string& linuxFolder);
};
