#pragma once
// The folders neither wizard installs into or removes from: what holds the
// whole machine, the system's own hierarchy or a user's home. The setup
// wizard refuses them as any of its folders, so that it never makes an
// installation the removal would refuse; the removal refuses them however
// the installation record names them (the record is a file anybody may edit
// or damage).
//
//   "/" and every folder directly under it (/usr, /boot, /lib, /opt, /srv,
//   /home, ...);
//   the folders directly in /usr, /etc and /var (/usr/local, /usr/share,
//   /etc/ssl, /var/lib, /var/opt, ...);
//   every user's home folder from the user database, and HOME, and every
//   folder above one of them; the service's user orva-ftpd is no person:
//   its home is an installation's data folder, which a reinstall and the
//   removal must reach.
//
// A path is looked at as written and where it really leads once links are
// followed: a link to /usr counts as /usr.
#include <string>
#include <vector>

class ProtectedFolders {
public:
    ProtectedFolders() = delete;

    // The folder (Win32 form, Shift_JIS) is protected. A path that leads
    // nowhere one can tell (no Linux form, a looping link) counts as one.
    static bool isProtected(const std::string& path);

    // The rule on an absolute Linux place (UTF-8), given the home folders:
    // what isProtected applies, without asking the disk or the user
    // database.
    static bool isProtectedPlace(const std::string& place, const std::vector<std::string>& homes);

    // The home folders of every user of the user database and HOME, each as
    // written and where it really leads (Linux paths, UTF-8), the service's
    // user's left out.
    static std::vector<std::string> homeFolders();

    // The service's own user: a system user whose home is a data folder of
    // this product (the setup wizard, and the package, make it so). Its home
    // holds nobody's files but the installation's.
    static const char* const SERVICE_USER;  // "orva-ftpd"
};
