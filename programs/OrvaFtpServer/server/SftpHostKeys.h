#pragma once
// The server's SSH host keys: the private key files sftp.xml names (by
// default the data folder's Ed25519 and ECDSA P-256 keys), each made where
// it is not there (its type from its name: "ed25519", "ecdsa" or "rsa"
// in it; Ed25519 otherwise), readable by its owner alone, and known by its
// fingerprint. The server prepares them at its start, orva-ftpd-admin at
// an installation (host-keys) and shows them (status).
//
// Paths are the system's form ("C:\var\lib\orva-ftpd\cnf\ssh_host_ed25519_key").
//
// Threads: any.
#include <string>
#include <vector>

#include "orva3/sftp/SshKeys.h"

namespace SftpHostKeys {

struct Key {
    std::string file;
    orva3::sftp::SshKeys::Facts facts;
    bool made = false;  // made by this call
};

// The type of key a file's name asks for (SshKeys::HOST_*).
const char* typeOfFile(const std::string& file);
// Each file read, made first where it is not there (make); false, with
// reason naming the file, at the first that cannot be made or read.
bool prepare(const std::vector<std::string>& files, bool make, std::vector<Key>& keys, std::string& reason);
// "ssh-ed25519 SHA256:..., ecdsa-sha2-nistp256 SHA256:...".
std::string shown(const std::vector<Key>& keys);

}  // namespace SftpHostKeys
