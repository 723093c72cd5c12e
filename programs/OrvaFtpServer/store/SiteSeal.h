#pragma once
// The seal of what the site keeps secret in its store (the site
// certificate's private key, certbot's ACME account): AES-256-GCM under a
// key derived (HKDF-SHA256, a label of its own) from the installation's
// password key file, cnf/OrvaPasswordKey.txt, which every node of a site
// shares (site keys copy). A reader of the database, its dumps or its
// backups gets nothing of the key without that file; a node with another
// password key cannot open the seal, and says so, rather than loading
// something else.
//
// The sealed form is text: "orva-seal-1:" and Base64 of the nonce (12
// random bytes), the cipher text and the tag.
#include <string>

namespace SiteSeal {

// The password key file of a data folder (Win32 form), as a Linux path:
// ORVA_KEY_FILE when the environment names one, as the password store
// reads it.
std::string keyFileOf(const std::string& dataDir);

// The text sealed under the key file's bytes; false, with reason, when the
// key file does not read.
bool seal(const std::string& keyFile, const std::string& plain, std::string& sealed, std::string& reason);
// The text opened; false, with reason, when the key file does not read, the
// sealed form is damaged, or it was sealed under another key.
bool open(const std::string& keyFile, const std::string& sealed, std::string& plain, std::string& reason);

}  // namespace SiteSeal
