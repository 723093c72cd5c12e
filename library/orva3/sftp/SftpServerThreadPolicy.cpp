// Each request on its way to its handler: its row looked up, its record and
// the failure rules (processRequest), then what its row says its path is
// used for asked of the account's policy where the path leads beneath the
// home (never its text alone). A refusal answers SSH_FX_PERMISSION_DENIED
// and leaves the record FTP's refusals leave.
#include "orva3/sftp/SftpServerThread.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>

#include "orva3/sftp/SftpRules.h"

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

}  // namespace

bool SftpServerThread::storageServes(const SftpRequest& request, sftp_client_message message) const
{
    const storage::Storage& storage = files_.storage();
    if (!(storage.capabilities().*request.storageNeed)) return false;
    std::string path = textOf(message->filename);
    if (request.path == Use::HANDLE) {
        const SftpHandle* handle = handleOf(message);
        // A handle that is none is answered by its handler.
        if (handle == nullptr) return true;
        path = handle->path;
    }
    if (!(storage.capabilitiesAt(path).*request.storageNeed)) return false;
    if (request.path == Use::RENAMES || request.path == Use::RENAMES_OVER)
        return storage.capabilitiesAt(targetOf(message)).*request.storageNeed;
    return true;
}

bool SftpServerThread::dispatch(sftp_client_message message)
{
    const unsigned char type = sftp_client_message_get_type(message);
    const char* extension = type == SSH_FXP_EXTENDED ? sftp_client_message_get_submessage(message) : nullptr;
    // Every request is something to do, whatever it is (see
    // Session::idleMilliseconds).
    noteActive();
    if (!loggedInFiles_) {
        current_ = nullptr;
        reply(message, {SSH_FX_FAILURE, awayReason_.c_str()});
        return true;
    }
    const SftpRequest* row = SftpRequest::find(type, extension);
    current_ = row;
    if (row == nullptr) {
        handleUnsupported(message);
        return true;
    }
    if (row->recorded) {
        std::string path = textOf(message->filename);
        std::string target;
        if (row->path == Use::RENAMES || row->path == Use::RENAMES_OVER || row->path == Use::LINKS)
            target = targetOf(message);
        if (row->path == Use::HANDLE || type == SSH_FXP_FSETSTAT) {
            const SftpHandle* handle = handleOf(message);
            path = handle != nullptr ? handle->path : std::string();
        }
        noteCommand(std::string(row->name) + (path.empty() ? "" : " " + path));
        const bool writes = type == SSH_FXP_OPEN && SftpRules::openAsk(message->flags).writes;
        const Verdict verdict = processRequest(*row, path, target, writes, handles_.openCount());
        if (verdict.kind == Verdict::END) return false;
        if (verdict.kind == Verdict::REFUSE) {
            SftpStatus refusal = SftpStatus::refused();
            if (!verdict.text.empty()) refusal.message = verdict.text.c_str();
            reply(message, refusal);
            return true;
        }
    }
    // What the storage cannot do at all is refused before the policy is
    // asked (a client learns no more of the path from it).
    if (row->storageNeed != nullptr && !storageServes(*row, message)) {
        handleUnsupported(message);
        return true;
    }
    if (!permitted(*row, message)) return true;
    noteServing(true);
    (this->*row->handle)(message);
    // A transfer (or listing) is served from its OPEN to its CLOSE, as an
    // FTP transfer is from its command to its last reply.
    noteServing(handles_.openCount() > 0);
    return !endRequested_.load();
}

bool SftpServerThread::answerMalformed(sftp_client_message message)
{
    // No row: a request that is not what it says is answered, not recorded.
    current_ = nullptr;
    reply(message, SftpStatus::badMessage());
    return true;
}

void SftpServerThread::noteMade(const std::string& place)
{
    // The latest ones: a session that makes thousands of files sets the
    // times of those it has just made.
    constexpr std::size_t KEPT = 256;
    if (place.empty() || madeHere(place)) return;
    if (madePlaces_.size() == KEPT) madePlaces_.pop_front();
    madePlaces_.push_back(place);
}

bool SftpServerThread::madeHere(const std::string& place) const
{
    return std::find(madePlaces_.begin(), madePlaces_.end(), place) != madePlaces_.end();
}

SftpHandle* SftpServerThread::handleOf(sftp_client_message message) const
{
    if (message->handle == nullptr) return nullptr;
    return handles_.find(ssh_string_data(message->handle), ssh_string_len(message->handle));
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
    case Use::LINKS:
        return true;
    case Use::LISTS:
        return passes(request, message, path, files_.check(SessionPolicy::OP_LIST, path));
    case Use::OPENS: {
        const SftpRules::OpenAsk ask = SftpRules::openAsk(message->flags);
        if (ask.reads && !passes(request, message, path, files_.check(SessionPolicy::OP_DOWNLOAD, path))) return false;
        if (!ask.writes) return true;
        // An exclusive create is a new file's upload or nothing: whether a
        // file is there is told (EEXIST) only to an account that may make
        // one, after this.
        if (ask.makesNew) return passes(request, message, path, files_.check(SessionPolicy::OP_UPLOAD, path));
        return passes(request, message, path, files_.checkUpload(path, writesInto(message->flags), 0));
    }
    case Use::SETS_STATUS: {
        std::string changed = path;
        if (message->handle != nullptr) {
            const SftpHandle* handle = handleOf(message);
            if (handle == nullptr) return true;  // the handler answers that
            // A handle that writes was granted its upload, overwrite or
            // append when it opened: its times, mode and size are part of it.
            if (handle->writer != nullptr) return true;
            changed = handle->path;
        }
        // By its name: a change to what is there, an overwrite; or to what
        // this session made, part of its upload (scp -p, a drop box's own
        // file). Refused alike whether the name is there or not: a session
        // that may only add learns nothing of others' names.
        const session::SessionFiles::Answer overwrite = files_.check(SessionPolicy::OP_OVERWRITE, changed);
        if (overwrite.done()) return true;
        const std::string place = files_.storage().placeOf(changed);
        if (!place.empty() && madeHere(place) && files_.check(SessionPolicy::OP_UPLOAD, changed).done()) return true;
        return passes(request, message, changed, overwrite);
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
        // A file replaced by the move is overwritten, and deleted: the
        // bytes it held are gone.
        if (request.path == Use::RENAMES_OVER && files_.storage().entrySize(target) >= 0)
            return passes(request, message, target, files_.check(SessionPolicy::OP_OVERWRITE, target)) &&
                   passes(request, message, target, files_.check(SessionPolicy::OP_DELETE, target));
        return true;
    }
    }
    return true;
}

}  // namespace orva3::sftp
