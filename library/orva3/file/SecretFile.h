#pragma once
// A file that holds a secret (a private key), written so that nobody but its
// owner ever reads it and nobody ever finds it half written: the bytes go to
// a new file beside the final name (created with the mode given, never
// wider, whatever the umask says), are flushed, and the file is linked to
// its final name, never over a file that appeared meanwhile.
#include <string>

namespace orva3::file {

// linuxPath: the final name (a Linux path). False, with reason, when
// anything fails (the name taken included); nothing is left then.
bool writeSecretFile(const std::string& linuxPath, const std::string& bytes, unsigned int mode,
                     std::string& reason);

}  // namespace orva3::file
