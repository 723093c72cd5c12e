#pragma once
// One row of the SFTP session's request table (SftpRequests.cpp), in the
// shape of the FTP session's command table: the request's type (and an
// extended request's name), the name records give it, what its path is
// used for, and its handler. What the account's policy is asked of the path
// follows from the row and is asked before the handler runs
// (SftpServerThreadPolicy.cpp): no handler can forget it.
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <string>
#include <utility>
#include <vector>

#include "orva3/storage/Capabilities.h"

namespace orva3::sftp {

class SftpServerThread;

struct SftpRequest {
    // What the request's path is used for, and so the operation the
    // account's policy is asked of where it leads beneath the home.
    enum class PathUse : unsigned char {
        NO_PATH,         // nothing to ask: REALPATH and expand-path (the path's text), limits
        HANDLE,          // an open handle's: what it may do was asked when it opened
        LISTS,           // list: STAT, LSTAT, OPENDIR, statvfs
        OPENS,           // download, upload, overwrite or append, as OPEN's flags and the file there say
        SETS_STATUS,     // a time, mode or size set (SETSTAT): overwrite, or upload of what the session made;
                         // through a handle: what its open was granted
        REMOVES,         // delete a file (REMOVE)
        MAKES_FOLDER,    // mkdir
        REMOVES_FOLDER,  // rmdir
        RENAMES,         // rename, from and to (RENAME: never over an entry)
        RENAMES_OVER,    // rename, and overwrite and delete the file it replaces (posix-rename@openssh.com)
        LINKS,           // a link made (SYMLINK, hardlink@openssh.com): refused, as every link is
    };

    unsigned char type;
    // An SSH_FXP_EXTENDED request's name; null for the others.
    const char* extension;
    // The version VERSION names the extension with (OpenSSH's); null: not
    // named (a request the server refuses, and the draft's own).
    const char* version;
    // What records name the request.
    const char* name;
    PathUse path;
    // Its request and answer are recorded (as the FTP session records its
    // command lines); a file's READ and WRITE are the transfer's data.
    bool recorded;
    void (SftpServerThread::*handle)(sftp_client_message message);
    // What the session's storage must be able to do for it (a flag of its
    // Capabilities; null: nothing beyond the ordinary). A storage that
    // cannot is answered SSH_FX_OP_UNSUPPORTED before the policy is asked,
    // and VERSION does not name the extension (the login, and so the
    // storage, comes before it).
    bool storage::Capabilities::*storageNeed = nullptr;

    // The row of a request (an extended request by its name); null when the
    // session serves none such.
    static const SftpRequest* find(unsigned char type, const char* extension);
    // The extensions the server names in its VERSION, with their versions,
    // for a session whose storage can do what can says.
    static std::vector<std::pair<std::string, std::string>> announced(const storage::Capabilities& can);
};

}  // namespace orva3::sftp
