#pragma once
// libssh's process-wide start (its cryptography, its threads), made once
// before the first use from any thread, and never undone: sessions may be
// ending on their threads while the process exits.
namespace orva3::sftp {

class SshLibrary {
public:
    SshLibrary() = delete;
    // Idempotent; any thread.
    static void start();
};

}  // namespace orva3::sftp
