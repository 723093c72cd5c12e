#pragma once
// The installation's password key file (cnf\OrvaPasswordKey.txt of the data
// folder) and the files whose stored forms it keys: dat\account.xml and
// cnf\OrvaLogLevel.txt. Nodes of a site whose account files travel between
// them (a site on files, a store's export) share one key: adopt takes
// another's.
//
// The distribution ships a key file so that its log-level file reads, but
// that key is public: a data folder that holds it gets a fresh random key
// (the setup wizard after its copy, the server at every start). The re-key
// decodes every stored form under the old key and encodes it under the new
// one. It is safe to cut at any point: the new key goes first to
// OrvaPasswordKey.txt.new, then account.xml and the log-level file are
// replaced whole, and the new key is renamed over the old one last. A start
// that finds the .new file looks at which key the stored forms read under
// and finishes or restarts the re-key.
//
// Threads: run before any session or window uses a password; it names the
// key file of the password store (orva3::type::Password) as it goes.
#include <string>

class PasswordKey {
public:
    struct Outcome {
        bool rekeyed = false;  // the folder now has a key of its own
        int accounts = 0;      // stored passwords written under the new key
        std::string failure;   // why the published key is still in place
    };

    // The key file is byte for byte the one the distribution publishes.
    static bool isPublished(const std::string& keyFile);
    // Re-keys the data folder (Win32 form) when its key file is the
    // published one or a re-key was cut short; nothing when the
    // environment's ORVA_KEY_FILE names the keys instead. Leaves the
    // password store on the folder's key file.
    static Outcome rekeyIfPublished(const std::string& dataDir);
    // The data folder (Win32 form) takes the key file's text given (another
    // installation's of the same site), its stored forms re-keyed to it as
    // a re-key does, safe to cut at any point in the same way; nothing when
    // its key is that text already. Leaves the password store on the
    // folder's key file.
    static Outcome adopt(const std::string& dataDir, const std::string& keyText);
    // A new random key file at the path: written beside it, owner-only
    // (0600), flushed and renamed into place.
    static bool writeNewKeyFile(const std::string& linuxPath);
};
