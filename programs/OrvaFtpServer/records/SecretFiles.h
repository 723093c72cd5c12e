#pragma once
// The files of a data folder that hold secrets are readable by their owner
// alone: the password key file, the accounts and the TLS private key (0600),
// and the dat folder, which holds only accounts and failure rules (0700).
// Other files keep their modes. Run by the install and at every start.
#include <string>

class SecretFiles {
public:
    // The data folder in Win32 form; false when a mode could not be set
    // on a file or folder that is there.
    static bool protect(const std::string& dataDir);
    // The same for one file (Linux path) that may be missing.
    static bool protectFile(const std::string& linuxPath);
};
