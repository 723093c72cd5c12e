/*
 * Converts an account's mounts between text, a mount a line, and Mount values. readLine holds the
 * grammar and serves both read, which drops lines it refuses, and isValid, which reports the first
 * bad line or repeated folder; line and write produce the text that readLine takes back.
 */
#include "AccountMounts.h"

#include <algorithm>
#include <set>

#include "SettingChecks.h"
#include "StorageChoice.h"
#include "orva3/storage/MountedStorage.h"

namespace AccountMounts {

namespace {

bool numberOf(const std::string& text, std::int64_t& number)
{
    // Up to 18 digits always fit in 64 bits, so std::stoll cannot throw; a sign or an empty value
    // is refused.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    number = std::stoll(text);
    return true;
}

}  // namespace

bool readLine(const std::string& given, Mount& mount, std::string& why)
{
    // Clears what the caller passed in. After a false return the mount may be partly filled and is
    // not to be used.
    mount = Mount();
    std::string line = given;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first "=" ends the path, so a folder name containing "=" cannot be mounted, while the
    // storage may contain one.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
        why = "a mount is PATH=STORAGE[,quota-bytes=N][,quota-files=N]";
        return false;
    }
    mount.path = orva3::storage::MountedStorage::mountPath(line.substr(0, equals));
    if (mount.path.empty()) {
        why = "a mount's folder is a folder below the tree's root without . or .. steps";
        return false;
    }
    // In "/archive=local:/shared,quota-bytes=1000" the "=" is at 8 and the comma at 22, which
    // leaves 13 characters, "local:/shared", as the storage. The loop then reads the option and
    // sets 1000. A trailing comma makes an empty option, which is refused; of a repeated option
    // the last counts.
    std::size_t comma = line.find(',', equals + 1);
    mount.storage = line.substr(equals + 1, comma == std::string::npos ? std::string::npos : comma - equals - 1);
    while (comma != std::string::npos) {
        const std::size_t next = line.find(',', comma + 1);
        const std::string option = line.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
        comma = next;
        const std::size_t is = option.find('=');
        const std::string key = option.substr(0, is);
        std::int64_t number = 0;
        if (is == std::string::npos || !numberOf(option.substr(is + 1), number)) {
            why = "a mount's quota is quota-bytes=N or quota-files=N, a whole number";
            return false;
        }
        if (key == "quota-bytes") {
            mount.quotaBytes = number;
        } else if (key == "quota-files") {
            mount.quotaFiles = number;
        } else {
            why = "a mount takes quota-bytes=N and quota-files=N only";
            return false;
        }
    }
    if (mount.isLocal()) {
        const std::string folder = mount.folder();
        if (folder.empty() || !SettingChecks::isBelowRoot(folder)) {
            why = "a local mount is local:FOLDER, a folder below the FTP root";
            return false;
        }
        return true;
    }
    StorageChoice::Object object;
    if (!StorageChoice::readObject(mount.storage, object)) {
        why = "a mount's storage is local:FOLDER or object:STORE/PREFIX";
        return false;
    }
    // Rewritten from its parsed parts, so an object storage is kept in one form; a local one stays
    // as given.
    mount.storage = StorageChoice::objectText(object);
    return true;
}

std::vector<Mount> read(const std::string& text)
{
    std::vector<Mount> mounts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Mount mount;
        std::string why;
        if (readLine(text.substr(start, end - start), mount, why)) mounts.push_back(std::move(mount));
        start = end + 1;
    }
    return mounts;
}

std::string line(const Mount& mount)
{
    std::string text = mount.path + "=" + mount.storage;
    // A quota of 0 is left out and comes back as 0, the default of Mount.
    if (mount.quotaBytes > 0) text += ",quota-bytes=" + std::to_string(mount.quotaBytes);
    if (mount.quotaFiles > 0) text += ",quota-files=" + std::to_string(mount.quotaFiles);
    return text;
}

std::string write(const std::vector<Mount>& mounts)
{
    std::string text;
    for (const Mount& mount : mounts) text += (text.empty() ? "" : "\n") + line(mount);
    return text;
}

bool isValid(const std::string& text, std::string* why)
{
    std::set<std::string> paths;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string given = text.substr(start, end - start);
        start = end + 1;
        // Blank lines pass, also those with a carriage return left from Windows line ends.
        if (given.empty() || given == "\r") continue;
        Mount mount;
        std::string reason;
        if (!readLine(given, mount, reason)) {
            if (why != nullptr) *why = reason + ": " + given;
            return false;
        }
        // Compares the paths as mountPath returned them, not as typed; insert reports false for
        // one already present.
        if (!paths.insert(mount.path).second) {
            if (why != nullptr) *why = "the folder " + mount.path + " is mounted twice";
            return false;
        }
    }
    return true;
}

}  // namespace AccountMounts
