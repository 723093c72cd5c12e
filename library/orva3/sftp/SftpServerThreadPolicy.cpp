// Each request on its way to its handler: its row looked up, its record and
// the failure rules (processRequest), then what its row says its path is
// used for asked of the account's policy where the path leads beneath the
// home (never its text alone). A refusal answers SSH_FX_PERMISSION_DENIED
// and leaves the record FTP's refusals leave.
#include "orva3/sftp/SftpServerThread.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include "orva3/sftp/SftpWire.h"

namespace orva3::sftp {

using session::SessionPolicy;
using Use = SftpRequest::PathUse;

namespace {

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

// A rename's (and a link's) second path.
std::string targetOf(sftp_client_message message)
{
    const char* data = sftp_client_message_get_data(message);
    return textOf(data);
}

// The path an extended request names after its name (libssh reads no
// argument of statvfs@openssh.com): id, name, path.
std::string extendedPathOf(sftp_client_message message)
{
    if (message->complete_message == nullptr) return std::string();
    SftpReader reader(ssh_buffer_get(message->complete_message), ssh_buffer_get_len(message->complete_message));
    std::uint32_t id = 0;
    std::string name;
    std::string path;
    return reader.u32(id) && reader.text(name) && reader.text(path) ? path : std::string();
}

}  // namespace

bool SftpServerThread::dispatch(sftp_client_message message)
{
    const unsigned char type = sftp_client_message_get_type(message);
    const char* extension = type == SSH_FXP_EXTENDED ? sftp_client_message_get_submessage(message) : nullptr;
    // Every request is something to do, whatever it is (see
    // Session::idleMilliseconds).
    noteActive();
    const SftpRequest* row = SftpRequest::find(type, extension);
    current_ = row;
    if (row == nullptr) {
        handleUnsupported(message);
        return true;
    }
    extendedPath_ = row->handle == &SftpServerThread::handleStatvfs ? extendedPathOf(message) : std::string();
    if (row->recorded) {
        std::string path = row->handle == &SftpServerThread::handleStatvfs ? extendedPath_
                                                                           : textOf(message->filename);
        std::string target;
        if (row->path == Use::RENAMES || row->path == Use::RENAMES_OVER || type == SSH_FXP_SYMLINK)
            target = targetOf(message);
        if (row->path == Use::HANDLE || type == SSH_FXP_FSETSTAT) {
            const SftpHandle* handle =
                message->handle != nullptr
                    ? handles_.find(ssh_string_data(message->handle), ssh_string_len(message->handle))
                    : nullptr;
            path = handle != nullptr ? handle->path : std::string();
        }
        noteCommand(std::string(row->name) + (path.empty() ? "" : " " + path));
        const bool writes = type == SSH_FXP_OPEN && (message->flags & (SSH_FXF_WRITE | SSH_FXF_APPEND)) != 0;
        const Verdict verdict = processRequest(*row, path, target, writes, handles_.openCount());
        if (verdict.kind == Verdict::END) return false;
        if (verdict.kind == Verdict::REFUSE) {
            SftpStatus refusal = SftpStatus::refused();
            if (!verdict.text.empty()) refusal.message = verdict.text.c_str();
            reply(message, refusal);
            return true;
        }
    }
    if (!permitted(*row, message)) return true;
    noteServing(true);
    (this->*row->handle)(message);
    // A transfer (or listing) is served from its OPEN to its CLOSE, as an
    // FTP transfer is from its command to its last reply.
    noteServing(handles_.openCount() > 0);
    return !endRequested_.load();
}

bool SftpServerThread::writesInto(std::uint32_t flags)
{
    return (flags & SSH_FXF_APPEND) != 0 || (flags & SSH_FXF_TRUNC) == 0;
}

bool SftpServerThread::passes(const SftpRequest& request, sftp_client_message message, const std::string& path,
                              const session::SessionFiles::Answer& answer)
{
    if (answer.done()) return true;
    processPolicyRefused(request, path, answer.operation, answer.place);
    reply(message, SftpStatus::refused());
    return false;
}

bool SftpServerThread::permitted(const SftpRequest& request, sftp_client_message message)
{
    const std::string path = textOf(message->filename);
    switch (request.path) {
    case Use::NO_PATH:
    case Use::HANDLE:
        return true;
    case Use::LISTS: {
        const std::string& listed = request.handle == &SftpServerThread::handleStatvfs ? extendedPath_ : path;
        return passes(request, message, listed, files_.check(SessionPolicy::OP_LIST, listed));
    }
    case Use::OPENS: {
        const std::uint32_t flags = message->flags;
        const bool writes = (flags & (SSH_FXF_WRITE | SSH_FXF_APPEND)) != 0;
        const bool reads = (flags & SSH_FXF_READ) != 0 || !writes;
        if (reads && !passes(request, message, path, files_.check(SessionPolicy::OP_DOWNLOAD, path))) return false;
        return !writes || passes(request, message, path, files_.checkUpload(path, writesInto(flags), 0));
    }
    case Use::SETS_STATUS: {
        std::string changed = path;
        if (message->handle != nullptr) {
            const SftpHandle* handle =
                handles_.find(ssh_string_data(message->handle), ssh_string_len(message->handle));
            if (handle == nullptr) return true;  // the handler answers that
            changed = handle->path;
        }
        // A time or mode is part of making a file (an upload, scp -p) or of
        // changing one that is there.
        if (files_.check(SessionPolicy::OP_UPLOAD, changed).done()) return true;
        return passes(request, message, changed, files_.check(SessionPolicy::OP_OVERWRITE, changed));
    }
    case Use::REMOVES:
        return passes(request, message, path, files_.check(SessionPolicy::OP_DELETE, path));
    case Use::MAKES_FOLDER:
        return passes(request, message, path, files_.check(SessionPolicy::OP_MKDIR, path));
    case Use::REMOVES_FOLDER:
        return passes(request, message, path, files_.check(SessionPolicy::OP_RMDIR, path));
    case Use::RENAMES:
    case Use::RENAMES_OVER: {
        const std::string target = targetOf(message);
        if (!passes(request, message, path, files_.checkRenameFrom(path)) ||
            !passes(request, message, target, files_.checkRenameTo(path, target)))
            return false;
        // A file replaced by the move is overwritten.
        if (request.path == Use::RENAMES_OVER && files_.storage().entrySize(target) >= 0)
            return passes(request, message, target, files_.check(SessionPolicy::OP_OVERWRITE, target));
        return true;
    }
    }
    return true;
}

}  // namespace orva3::sftp
