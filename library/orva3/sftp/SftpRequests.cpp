// The session's request table: each SFTP request the server serves, what
// its path is used for (and so what the account's policy is asked of it,
// before the handler runs) and its handler. A request is a row and a
// handler; one the table does not hold is answered SSH_FX_OP_UNSUPPORTED.
#include "orva3/sftp/SftpRequest.h"

#include <cstring>
#include <iterator>

#include "orva3/sftp/SftpServerThread.h"

namespace orva3::sftp {

namespace {

using Use = SftpRequest::PathUse;
using Session = SftpServerThread;

const SftpRequest REQUESTS[] = {
    {SSH_FXP_OPEN, nullptr, "OPEN", Use::OPENS, true, &Session::handleOpen},
    {SSH_FXP_CLOSE, nullptr, "CLOSE", Use::HANDLE, true, &Session::handleClose},
    {SSH_FXP_READ, nullptr, "READ", Use::HANDLE, false, &Session::handleRead},
    {SSH_FXP_WRITE, nullptr, "WRITE", Use::HANDLE, false, &Session::handleWrite},
    {SSH_FXP_LSTAT, nullptr, "LSTAT", Use::LISTS, true, &Session::handleStat},
    {SSH_FXP_FSTAT, nullptr, "FSTAT", Use::HANDLE, true, &Session::handleFstat},
    {SSH_FXP_SETSTAT, nullptr, "SETSTAT", Use::SETS_STATUS, true, &Session::handleSetstat},
    {SSH_FXP_FSETSTAT, nullptr, "FSETSTAT", Use::SETS_STATUS, true, &Session::handleFsetstat},
    {SSH_FXP_OPENDIR, nullptr, "OPENDIR", Use::LISTS, true, &Session::handleOpendir},
    {SSH_FXP_READDIR, nullptr, "READDIR", Use::HANDLE, false, &Session::handleReaddir},
    {SSH_FXP_REMOVE, nullptr, "REMOVE", Use::REMOVES, true, &Session::handleRemove},
    {SSH_FXP_MKDIR, nullptr, "MKDIR", Use::MAKES_FOLDER, true, &Session::handleMkdir},
    {SSH_FXP_RMDIR, nullptr, "RMDIR", Use::REMOVES_FOLDER, true, &Session::handleRmdir},
    {SSH_FXP_REALPATH, nullptr, "REALPATH", Use::NO_PATH, true, &Session::handleRealpath},
    {SSH_FXP_STAT, nullptr, "STAT", Use::LISTS, true, &Session::handleStat},
    {SSH_FXP_RENAME, nullptr, "RENAME", Use::RENAMES, true, &Session::handleRename},
    // Links are followed where they lead inside the home, as FTP's are;
    // none is read as a link or made.
    {SSH_FXP_READLINK, nullptr, "READLINK", Use::NO_PATH, true, &Session::handleReadlink},
    {SSH_FXP_SYMLINK, nullptr, "SYMLINK", Use::NO_PATH, true, &Session::handleSymlink},
    {SSH_FXP_EXTENDED, "posix-rename@openssh.com", "posix-rename", Use::RENAMES_OVER, true,
     &Session::handlePosixRename},
    {SSH_FXP_EXTENDED, "statvfs@openssh.com", "statvfs", Use::LISTS, true, &Session::handleStatvfs},
};

}  // namespace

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
