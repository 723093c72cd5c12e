#pragma once
// A file that holds a secret (a private key), written so that nobody but its
// owner ever reads it and nobody ever finds it half written: the bytes go to
// a new file beside the final name (created with the mode given, never
// wider, whatever the umask says), are flushed, and the file is linked to
// its final name, never over a file that appeared meanwhile.
//
// A secret that is renewed (a certificate's new key) replaces the file that
// holds its name instead: the new file is renamed over it, so that a reader
// finds the old one or the new one whole, never a part, and the folder is
// flushed after, so that a crash does not bring the old one back.
#include <string>

namespace orva3::file {

// linuxPath: the final name (a Linux path). False, with reason, when
// anything fails (the name taken included); nothing is left then.
bool writeSecretFile(const std::string& linuxPath, const std::string& bytes, unsigned int mode,
                     std::string& reason);

// The same over a file that holds the name already (or none). False, with
// reason, when anything fails; the file there is left as it was then.
bool replaceSecretFile(const std::string& linuxPath, const std::string& bytes, unsigned int mode,
                       std::string& reason);

}  // namespace orva3::file
