#pragma once
// The storages an account mounts in its tree (AccountLimits::mounts), a
// mount a line, in the form the command line's --mount takes too:
//
//   PATH=STORAGE[,quota-bytes=N][,quota-files=N]
//
// PATH the folder of the account's tree it is seen at ("/archive"; no "."
// or ".." steps, never "/"); STORAGE "local:FOLDER", a folder below the FTP
// root as a home is named (${user} the account's name; several accounts
// may mount one folder), or "object:STORE/PREFIX" as an account's storage
// is named. The quota is the account's own in that mount (0: none kept).
// Texts are the records' (Shift_JIS).
#include <cstdint>
#include <string>
#include <vector>

namespace AccountMounts {

struct Mount {
    std::string path;     // "/archive", in its kept form
    std::string storage;  // "local:/shared" or "object:main/archive/"
    std::int64_t quotaBytes = 0;
    std::int64_t quotaFiles = 0;

    bool isLocal() const { return storage.rfind("local:", 0) == 0; }
    // A local mount's folder below the FTP root ("/shared").
    std::string folder() const { return isLocal() ? storage.substr(6) : std::string(); }
};

// One line into a mount; false with why when it is none.
bool readLine(const std::string& line, Mount& mount, std::string& why);
// Every line that is a mount (the others skipped: the check refuses them
// before they are kept).
std::vector<Mount> read(const std::string& text);
// The lines, a mount a line, in the kept form readLine reads back.
std::string line(const Mount& mount);
std::string write(const std::vector<Mount>& mounts);
// Every line a mount, no mount point twice: what the record keeps.
bool isValid(const std::string& text, std::string* why = nullptr);

}  // namespace AccountMounts
