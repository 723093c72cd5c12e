#pragma once
// What other local users may read of a data folder: nothing. It names
// accounts, addresses and files, and some of it is secret.
//   - the data folder, cnf and log: 0750 (the owner, and the folder's group,
//     where the administrators are: the Debian package's service user has a
//     group of its own for them);
//   - the log files (the log and the security log with their older files):
//     0640;
//   - the files that hold secrets, the password key file, the accounts and
//     the TLS private key: 0600, and the dat folder, which holds only
//     accounts and failure rules: 0700.
// Other files keep their modes. Run by the install and at every start.
// Every mode is set on a descriptor opened without following a link: a link
// put in the folder's place of one of these never gets its target's mode
// changed, whoever runs this.
#include <string>

class SecretFiles {
public:
    static constexpr unsigned FOLDER_MODE = 0750;
    static constexpr unsigned LOG_FILE_MODE = 0640;
    static constexpr unsigned SECRET_FOLDER_MODE = 0700;
    static constexpr unsigned SECRET_FILE_MODE = 0600;

    // The data folder in Win32 form; false when a mode could not be set
    // on a file or folder that is there.
    static bool protect(const std::string& dataDir);
    // Whether a name in the log folder is one of the log files.
    static bool isLogFile(const std::string& name);
    // Replaces the file at the Linux path with text, of mode 0600: written
    // whole to path.new (never through a link) and renamed over it, so
    // that a reader sees the old file or the new one, never a part. False,
    // and no path.new left, when it could not be.
    static bool replace(const std::string& path, const std::string& text);
};
