// The session's request table: each SFTP request the server serves, what
// its path is used for (and so what the account's policy is asked of it,
// before the handler runs) and its handler. A request is a row and a
// handler; one the table does not hold is answered SSH_FX_OP_UNSUPPORTED.
#include "orva3/sftp/SftpRequest.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "orva3/sftp/SftpServerThread.h"

namespace orva3::sftp {

namespace {

using Use = SftpRequest::PathUse;
using Session = SftpServerThread;

const SftpRequest REQUESTS[] = {
    {SSH_FXP_OPEN, nullptr, nullptr, "OPEN", Use::OPENS, true, &Session::handleOpen},
    {SSH_FXP_CLOSE, nullptr, nullptr, "CLOSE", Use::HANDLE, true, &Session::handleClose},
    {SSH_FXP_READ, nullptr, nullptr, "READ", Use::HANDLE, false, &Session::handleRead},
    {SSH_FXP_WRITE, nullptr, nullptr, "WRITE", Use::HANDLE, false, &Session::handleWrite},
    {SSH_FXP_LSTAT, nullptr, nullptr, "LSTAT", Use::LISTS, true, &Session::handleStat},
    {SSH_FXP_FSTAT, nullptr, nullptr, "FSTAT", Use::HANDLE, true, &Session::handleFstat},
    {SSH_FXP_SETSTAT, nullptr, nullptr, "SETSTAT", Use::SETS_STATUS, true, &Session::handleSetstat},
    {SSH_FXP_FSETSTAT, nullptr, nullptr, "FSETSTAT", Use::SETS_STATUS, true, &Session::handleFsetstat},
    {SSH_FXP_OPENDIR, nullptr, nullptr, "OPENDIR", Use::LISTS, true, &Session::handleOpendir},
    {SSH_FXP_READDIR, nullptr, nullptr, "READDIR", Use::HANDLE, false, &Session::handleReaddir},
    {SSH_FXP_REMOVE, nullptr, nullptr, "REMOVE", Use::REMOVES, true, &Session::handleRemove},
    {SSH_FXP_MKDIR, nullptr, nullptr, "MKDIR", Use::MAKES_FOLDER, true, &Session::handleMkdir},
    {SSH_FXP_RMDIR, nullptr, nullptr, "RMDIR", Use::REMOVES_FOLDER, true, &Session::handleRmdir},
    {SSH_FXP_REALPATH, nullptr, nullptr, "REALPATH", Use::NO_PATH, true, &Session::handleRealpath},
    {SSH_FXP_STAT, nullptr, nullptr, "STAT", Use::LISTS, true, &Session::handleStat},
    {SSH_FXP_RENAME, nullptr, nullptr, "RENAME", Use::RENAMES, true, &Session::handleRename},
    // Links are followed where they lead inside the home, as FTP's are;
    // none is read as a link or made.
    {SSH_FXP_READLINK, nullptr, nullptr, "READLINK", Use::NO_PATH, true, &Session::handleReadlink},
    {SSH_FXP_SYMLINK, nullptr, nullptr, "SYMLINK", Use::LINKS, true, &Session::handleLink},
    // OpenSSH's extensions, by their names.
    // posix-rename promises a replace in one step: only a storage that
    // renames so serves it (OpenSSH's sftp renames with RENAME without it).
    {SSH_FXP_EXTENDED, "posix-rename@openssh.com", "1", "posix-rename", Use::RENAMES_OVER, true,
     &Session::handlePosixRename, &storage::Capabilities::atomicRename},
    {SSH_FXP_EXTENDED, "statvfs@openssh.com", "2", "statvfs", Use::LISTS, true, &Session::handleStatvfs,
     &storage::Capabilities::space},
    {SSH_FXP_EXTENDED, "fstatvfs@openssh.com", "2", "fstatvfs", Use::HANDLE, true, &Session::handleFstatvfs,
     &storage::Capabilities::space},
    {SSH_FXP_EXTENDED, "hardlink@openssh.com", nullptr, "hardlink", Use::LINKS, true, &Session::handleLink},
    {SSH_FXP_EXTENDED, "fsync@openssh.com", "1", "fsync", Use::HANDLE, true, &Session::handleFsync},
    {SSH_FXP_EXTENDED, "lsetstat@openssh.com", "1", "lsetstat", Use::SETS_STATUS, true, &Session::handleLsetstat},
    {SSH_FXP_EXTENDED, "limits@openssh.com", "1", "limits", Use::NO_PATH, true, &Session::handleLimits},
    {SSH_FXP_EXTENDED, "expand-path@openssh.com", "1", "expand-path", Use::NO_PATH, true, &Session::handleExpandPath},
    // The handle it reads from is the row's; the one it writes to was
    // granted its upload when it opened.
    {SSH_FXP_EXTENDED, "copy-data", "1", "copy-data", Use::HANDLE, true, &Session::handleCopyData},
    {SSH_FXP_EXTENDED, "home-directory", "1", "home-directory", Use::NO_PATH, true, &Session::handleHomeDirectory},
    {SSH_FXP_EXTENDED, "users-groups-by-id@openssh.com", "1", "users-groups-by-id", Use::NO_PATH, true,
     &Session::handleUsersGroups},
};

}  // namespace

std::vector<std::pair<std::string, std::string>> SftpRequest::announced(const storage::Capabilities& can)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const SftpRequest& row : REQUESTS)
        if (row.version != nullptr && (row.storageNeed == nullptr || can.*row.storageNeed))
            rows.emplace_back(row.extension, row.version);
    return rows;
}

const SftpRequest* SftpRequest::find(unsigned char type, const char* extension)
{
    for (const SftpRequest& row : REQUESTS) {
        if (row.type != type) continue;
        if (type != SSH_FXP_EXTENDED) return &row;
        if (extension != nullptr && std::strcmp(row.extension, extension) == 0) return &row;
    }
    return nullptr;
}

}  // namespace orva3::sftp
