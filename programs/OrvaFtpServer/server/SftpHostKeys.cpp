/*
 * Turns a list of host key file names into keys with their type and fingerprint, making missing
 * files on request. prepare works through the files in order and stops at the first failure, so
 * keys may then hold only the earlier ones.
 */
#include "SftpHostKeys.h"

#include <win32/path.h>

#include <filesystem>

namespace SftpHostKeys {

const char* typeOfFile(const std::string& file)
{
    const std::size_t slash = file.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // Only the part after the last slash is searched, so a folder called "rsa" does not decide the
    // type. The match is case-sensitive, and "ecdsa" wins when a name holds both.
    if (name.find("ecdsa") != std::string::npos) return orva3::sftp::SshKeys::HOST_ECDSA;
    if (name.find("rsa") != std::string::npos) return orva3::sftp::SshKeys::HOST_RSA;
    return orva3::sftp::SshKeys::HOST_ED25519;
}

bool prepare(const std::vector<std::string>& files, bool make, std::vector<Key>& keys, std::string& reason)
{
    keys.clear();
    for (const std::string& file : files) {
        Key key;
        key.file = file;
        std::string linuxPath;
        std::error_code error;
        // A path that cannot be converted counts as missing, and the error code keeps exists from
        // throwing.
        const bool there = win32::toLinuxPath(file, linuxPath) && std::filesystem::exists(linuxPath, error);
        if (!there && make) {
            if (!orva3::sftp::SshKeys::makeHostKey(file, typeOfFile(file), reason)) return false;
            key.made = true;
        }
        // A key just made is read back too, so its facts always come from the file.
        if (!orva3::sftp::SshKeys::readHostKey(file, key.facts, reason)) return false;
        keys.push_back(std::move(key));
    }
    if (keys.empty()) {
        reason = "no host key file is named";
        return false;
    }
    return true;
}

std::string shown(const std::vector<Key>& keys)
{
    std::string text;
    for (const Key& key : keys) {
        if (!text.empty()) text += ", ";
        text += key.facts.type + " " + key.facts.fingerprint;
    }
    return text;
}

}  // namespace SftpHostKeys
