// Paths: the facts of an entry (STAT, LSTAT), its time, mode and size
// (SETSTAT), folders made and removed, files removed and renamed, the place
// a path leads (REALPATH), the room of the disk (statvfs). Links are followed
// where they lead inside the home, as the FTP session follows them: STAT
// and LSTAT both tell what a link leads to, none is read or made.
#include "orva3/sftp/SftpServerThread.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <limits>

#include "orva3/sftp/SftpRules.h"
#include "orva3/sftp/SftpWire.h"

namespace orva3::sftp {

using session::SessionPolicy;
using storage::Fault;
using storage::Storage;

namespace {

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

bool holdsControl(const std::string& path)
{
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    // C1 controls in UTF-8 (U+0080 to U+009F): C2 80 to C2 9F.
    for (std::size_t at = 0; at + 1 < path.size(); ++at) {
        const auto lead = static_cast<unsigned char>(path[at]);
        const auto next = static_cast<unsigned char>(path[at + 1]);
        if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    }
    return false;
}

}  // namespace

bool SftpServerThread::storableName(sftp_client_message message, const std::string& path)
{
    // No name drives a client's listing or terminal: none with a control
    // character is made, as the FTP session makes none.
    int problem = holdsControl(path) ? -1 : files_.storage().checkNewName(path);
    if (problem == Storage::NAME_STORABLE) return true;
    processNameRefused(*current_, path, problem);
    reply(message, SftpStatus::badName());
    return false;
}

void SftpServerThread::handleStat(sftp_client_message message)
{
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(textOf(message->filename), entry, Storage::Facts::STATUS, fault))
        return reply(message, SftpStatus::of(fault));
    replyAttributes(message, entry);
}

void SftpServerThread::handleSetstat(sftp_client_message message)
{
    setStatus(message, textOf(message->filename), nullptr);
}

void SftpServerThread::setStatus(sftp_client_message message, const std::string& path, SftpHandle* handle)
{
    const sftp_attributes attributes = message->attr;
    const std::uint32_t asked = attributes != nullptr ? attributes->flags : 0;
    const bool setsSize = (asked & SSH_FILEXFER_ATTR_SIZE) != 0;
    const bool setsMode = (asked & SSH_FILEXFER_ATTR_PERMISSIONS) != 0;
    const bool setsTime = (asked & SSH_FILEXFER_ATTR_ACMODTIME) != 0;
    // A file's owner is the server's: asked for, nothing is changed.
    if ((asked & SSH_FILEXFER_ATTR_UIDGID) != 0) return reply(message, SftpStatus::refused());
    // Nothing asked is done at once, as OpenSSH's server answers it.
    if (!setsSize && !setsMode && !setsTime) return reply(message, SftpStatus::ok());
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(path, entry, Storage::Facts::STATUS, fault)) return reply(message, SftpStatus::of(fault));
    // The size first, then the mode and the time, as OpenSSH sets them
    // (a size set moves the time a client sets after it).
    // A mode or a time the storage cannot keep is refused before the size
    // is set (and room taken for it): nothing of the request is done.
    const storage::Capabilities can = files_.storage().capabilitiesAt(path);
    if ((setsMode && !can.status) || (setsTime && !can.status && !can.times))
        return reply(message, SftpStatus::unsupported());
    if (setsSize && !setSize(message, path, handle, attributes->size)) return;
    if (!setsMode && !setsTime) return reply(message, SftpStatus::ok());
    // A mode within what the account may, less the service's mask (see
    // SftpRules::settableMode).
    const unsigned int mode = SftpRules::settableMode(attributes->permissions, entry.folder, SftpRules::processUmask());
    const std::int64_t modified = attributes->mtime;
    reply(message, SftpStatus::of(files_.storage().setStatus(path, setsTime ? &modified : nullptr, setsMode ? &mode : nullptr)));
}

bool SftpServerThread::setSize(sftp_client_message message, const std::string& path, SftpHandle* handle,
                               std::uint64_t asked)
{
    // A size no file can have, as truncate(2) refuses it (EINVAL).
    if (asked > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        reply(message, SftpStatus::of(Fault::INVALID));
        return false;
    }
    // A size set rewrites the file where it stands: only a storage that
    // writes at offsets does it (an object store would have to copy it).
    if (!files_.storage().capabilitiesAt(path).writeAtOffset) {
        reply(message, SftpStatus::unsupported());
        return false;
    }
    const auto size = static_cast<std::int64_t>(asked);
    // A file this session writes is sized through its handle, as part of
    // the upload (its hold on the quota); by name too: the file is open.
    if (handle == nullptr) handle = handles_.writerOf(files_.storage().placeOf(path));
    if (handle != nullptr && handle->kind == SftpHandle::Kind::FILE && handle->writer == nullptr) {
        // ftruncate(2) of a file opened for reading only: EINVAL.
        reply(message, SftpStatus::of(Fault::INVALID));
        return false;
    }
    if (handle == nullptr || handle->writer == nullptr) {
        const session::SessionFiles::Answer answer = files_.resize(path, size);
        if (answer.done()) return true;
        if (answer.quotaFull() || answer.verdict == session::SessionFiles::Verdict::UNAVAILABLE) {
            answerShort(message, path, answer);
        } else {
            reply(message, SftpStatus::of(answer.fault));
        }
        return false;
    }
    // An append-only handle cuts nothing of what was there.
    if (size < handle->keepBelow) {
        processPolicyRefused(*current_, handle->path, SessionPolicy::OP_OVERWRITE, handle->place);
        reply(message, SftpStatus::refused());
        return false;
    }
    session::UploadLoop loop(*handle->writer, handle->upload.get());
    if (!quotaRoom(message, *handle, loop, std::max<std::int64_t>(size - handle->size, 0))) return false;
    if (!handle->writer->resize(size)) {
        reply(message, SftpStatus::of(handle->writer->fault()));
        return false;
    }
    handle->size = size;
    return true;
}

void SftpServerThread::answerChange(sftp_client_message message, const std::string& path,
                                    const std::string& target, const session::SessionFiles::Answer& answer)
{
    if (answer.done()) {
        processChanged(*current_, path, target);
        return reply(message, SftpStatus::ok());
    }
    if (answer.quotaFull() || answer.verdict == session::SessionFiles::Verdict::UNAVAILABLE)
        return answerShort(message, target.empty() ? path : target, answer);
    if (answer.verdict == session::SessionFiles::Verdict::REFUSED) {
        processPolicyRefused(*current_, path, answer.operation, answer.place);
        return reply(message, SftpStatus::refused());
    }
    reply(message, SftpStatus::of(answer.fault));
}

void SftpServerThread::answerShort(sftp_client_message message, const std::string& path,
                                   const session::SessionFiles::Answer& answer)
{
    if (answer.verdict == session::SessionFiles::Verdict::UNAVAILABLE) {
        processStoreUnavailable(*current_, path, 0);
        return reply(message, SftpStatus::storeUnavailable());
    }
    processQuotaReached(*current_, path, 0, answer.verdict == session::SessionFiles::Verdict::FILES_FULL);
    reply(message, SftpStatus::quota());
}

void SftpServerThread::handleRemove(sftp_client_message message)
{
    const std::string path = textOf(message->filename);
    // REMOVE removes files; a folder is RMDIR's.
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (files_.storage().stat(path, entry, Storage::Facts::NAMES, fault) && entry.folder)
        return reply(message, SftpStatus::of(Fault::IS_A_FOLDER));
    answerChange(message, path, std::string(), files_.remove(path));
}

void SftpServerThread::handleMkdir(sftp_client_message message)
{
    const std::string path = textOf(message->filename);
    if (!storableName(message, path)) return;
    // Made with the mode asked (less the service's umask), as mkdir(2)
    // makes OpenSSH's.
    const sftp_attributes asked = message->attr;
    const unsigned int mode = asked != nullptr && (asked->flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0
                                  ? SftpRules::allowedMode(asked->permissions, true)
                                  : Storage::NEW_FOLDER_MODE;
    const session::SessionFiles::Answer made = files_.makeFolder(path, mode);
    if (made.done()) noteMade(files_.storage().placeOf(path));
    answerChange(message, path, std::string(), made);
}

void SftpServerThread::handleRmdir(sftp_client_message message)
{
    const std::string path = textOf(message->filename);
    answerChange(message, path, std::string(), files_.removeFolder(path));
}

void SftpServerThread::handleRealpath(sftp_client_message message)
{
    const std::string path = textOf(message->filename);
    answerPlace(message, path.empty() ? std::string(".") : path);
}

void SftpServerThread::answerPlace(sftp_client_message message, const std::string& path)
{
    // Where the path leads below the home by its text ("/" the home), as
    // the storage names places: ".." at the top stays there.
    const std::string current = files_.storage().currentFolder();
    // A current folder gone meanwhile ("unknown"): from the home.
    const bool known = !current.empty() && current[0] == '/';
    const std::string place = files_.storage().placeOf(SftpRules::placeFrom(known ? current : "/", path));
    if (place.empty()) return reply(message, SftpStatus::of(Fault::NOT_FOUND));
    replyName(message, place);
}

void SftpServerThread::handleRename(sftp_client_message message) { renameEntry(message, false); }

void SftpServerThread::handlePosixRename(sftp_client_message message) { renameEntry(message, true); }

void SftpServerThread::renameEntry(sftp_client_message message, bool over)
{
    const std::string from = textOf(message->filename);
    const std::string to = textOf(sftp_client_message_get_data(message));
    // A folder moves only where the storage moves one with all it holds.
    storage::Entry moved;
    Fault fault = Fault::NONE;
    if (!files_.storage().capabilitiesAt(from).folderRename && files_.storage().stat(from, moved, Storage::Facts::NAMES, fault) &&
        moved.folder)
        return reply(message, SftpStatus::unsupported());
    if (!storableName(message, to)) return;
    // posix-rename onto a file replaces it in one step; the file replaced
    // leaves the home's count, a file moved onto itself stays counted.
    const session::SessionFiles::Answer answer = over ? files_.renameOver(from, to) : files_.rename(from, to);
    // A storage that says why it refused (an object store's folder too
    // large to copy) has it told as the status's message.
    const std::string why = files_.storage().lastRefusal();
    if (answer.verdict == session::SessionFiles::Verdict::FAILED && answer.fault == Fault::DENIED && !why.empty()) {
        SftpStatus status = SftpStatus::of(answer.fault);
        status.message = why.c_str();
        return reply(message, status);
    }
    answerChange(message, from, to, answer);
}

void SftpServerThread::handleReadlink(sftp_client_message message)
{
    reply(message, SftpStatus::unsupported());
}

void SftpServerThread::handleLink(sftp_client_message message) { reply(message, SftpStatus::noLinks()); }

void SftpServerThread::handleStatvfs(sftp_client_message message) { answerSpace(message, textOf(message->filename)); }

void SftpServerThread::answerSpace(sftp_client_message message, const std::string& path)
{
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(path, entry, Storage::Facts::NAMES, fault)) return reply(message, SftpStatus::of(fault));
    // A storage without the space capability never gets here (its row).
    Storage::Space space;
    if (!files_.storage().space(space)) return reply(message, SftpStatus::unsupported());
    constexpr std::uint64_t READ_ONLY = 0x1;  // SSH_FXE_STATVFS_ST_RDONLY
    SftpPacket answer = extendedReply(message);
    answer.u64(space.blockSize)
        .u64(space.fragmentSize)
        .u64(space.blocks)
        .u64(space.freeBlocks)
        .u64(space.availableBlocks)
        .u64(space.files)
        .u64(space.freeFiles)
        .u64(space.availableFiles)
        .u64(0)
        .u64(space.readOnly ? READ_ONLY : 0)
        .u64(space.nameMax);
    replyExtended(answer);
}

void SftpServerThread::handleUnsupported(sftp_client_message message)
{
    reply(message, SftpStatus::unsupported());
}

}  // namespace orva3::sftp
