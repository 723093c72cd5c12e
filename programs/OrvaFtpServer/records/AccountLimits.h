#pragma once
// What an account may do beyond logging in, as account.xml keeps it beside
// the original fields (each an optional element; one left out reads as the
// value here, which limits nothing):
//
//   folderRules    folder rules, one a line, "PATH=OPS" (SessionPolicy)
//   downloadLimit  KiB/s; 0: the server's session limit
//   uploadLimit    KiB/s; 0: the server's session limit
//   maxSessions    sessions of the account at once; 0: any number
//   allowFrom      address prefixes a login may come from; empty: anywhere
//   quotaBytes     bytes its home may hold; 0: no quota
//   quotaFiles     files its home may hold; 0: no quota
//   expires        "YYYY-MM-DD", the last day it may log in; empty: never
//   requireTls     it logs in only over TLS
//   sshKeys        public keys it may log in with over SFTP, one OpenSSH
//                  public key line each; empty: none
//   sshMethods     how it may authenticate over SFTP: "password,publickey"
//                  (either), "password" or "publickey"
//   sshSteps       the methods it must pass one after the other over SFTP
//                  (SshLoginSteps.h): "publickey,password",
//                  "publickey,keyboard-interactive" or
//                  "password,keyboard-interactive"; empty: one method of
//                  sshMethods is enough
//   totpSecret     the key of its second factor (TOTP, TotpKey) in base32;
//                  empty: none asked. Held as the console administrators'
//                  keys are, in the owner-only file (and the store's
//                  accounts), never shown
//   totpRecovery   the second factor's recovery codes not taken yet, as
//                  SHA-256 digests (RecoveryCodes.h), a comma between two;
//                  empty (an older file's account too): none. Never shown
//                  but as a count
//   protocols      the protocols it may log in over, a comma list of
//                  "ftp", "ftps", "sftp" and "web" (AccountProtocols.h);
//                  empty: every one
//   storage        where its files are: "local" (or empty), its home below
//                  the FTP root; or "object:STORE/PREFIX", the keys below
//                  PREFIX in the object store STORE (ObjectStoreSettings.h)
//   mounts         storages mounted at folders of its tree, a mount a line
//                  (AccountMounts.h); empty: none
//
// The operations it is denied are the original's permission field (0:
// none). Texts are the records' (Shift_JIS).
#include <string>

struct AccountLimits {
    std::string folderRules;
    int downloadLimit = 0;
    int uploadLimit = 0;
    int maxSessions = 0;
    std::string allowFrom;
    long long quotaBytes = 0;
    int quotaFiles = 0;
    std::string expires;
    bool requireTls = false;
    std::string sshKeys;
    std::string sshMethods = "password,publickey";
    std::string sshSteps;
    std::string totpSecret;
    std::string totpRecovery;
    std::string protocols;
    std::string storage;
    std::string mounts;

    bool operator==(const AccountLimits& other) const = default;
};
