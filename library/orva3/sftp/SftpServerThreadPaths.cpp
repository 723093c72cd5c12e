// Paths: the facts of an entry (STAT, LSTAT), its time and mode (SETSTAT),
// folders made and removed, files removed and renamed, the place a path
// leads (REALPATH), the room of the disk (statvfs). Links are followed
// where they lead inside the home, as the FTP session follows them: STAT
// and LSTAT both tell what a link leads to, none is read or made.
#include "orva3/sftp/SftpServerThread.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include "orva3/sftp/SftpWire.h"

namespace orva3::sftp {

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
    setStatus(message, textOf(message->filename));
}

void SftpServerThread::setStatus(sftp_client_message message, const std::string& path)
{
    const sftp_attributes attributes = message->attr;
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(path, entry, Storage::Facts::STATUS, fault)) return reply(message, SftpStatus::of(fault));
    if (attributes == nullptr) return reply(message, SftpStatus::ok());
    // A file's owner is the server's; its size changes only by writes.
    if ((attributes->flags & SSH_FILEXFER_ATTR_UIDGID) != 0) return reply(message, SftpStatus::refused());
    if ((attributes->flags & SSH_FILEXFER_ATTR_SIZE) != 0 && static_cast<std::int64_t>(attributes->size) != entry.size)
        return reply(message, SftpStatus::unsupported());
    const bool setsMode = (attributes->flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0;
    const bool setsTime = (attributes->flags & SSH_FILEXFER_ATTR_ACMODTIME) != 0;
    if (!setsMode && !setsTime) return reply(message, SftpStatus::ok());
    if (!files_.storage().capabilities().status) return reply(message, SftpStatus::unsupported());
    // Modes within what the account may: read and write bits (and a
    // folder's search bits), the owner's own always kept, so that no mode
    // locks the server out of a file; never set-user, set-group or sticky.
    unsigned int mode = attributes->permissions & (entry.folder ? 0777u : 0666u);
    mode |= entry.folder ? 0700u : 0600u;
    const std::int64_t modified = attributes->mtime;
    reply(message, SftpStatus::of(files_.storage().setStatus(path, setsTime ? &modified : nullptr, setsMode ? &mode : nullptr)));
}

void SftpServerThread::answerChange(sftp_client_message message, const std::string& path,
                                    const std::string& target, const session::SessionFiles::Answer& answer)
{
    if (answer.done()) {
        processChanged(*current_, path, target);
        return reply(message, SftpStatus::ok());
    }
    if (answer.quotaFull()) {
        processQuotaReached(*current_, target.empty() ? path : target, 0,
                            answer.verdict == session::SessionFiles::Verdict::FILES_FULL);
        return reply(message, SftpStatus::quota());
    }
    if (answer.verdict == session::SessionFiles::Verdict::REFUSED) {
        processPolicyRefused(*current_, path, answer.operation, answer.place);
        return reply(message, SftpStatus::refused());
    }
    reply(message, SftpStatus::of(answer.fault));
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
    answerChange(message, path, std::string(), files_.makeFolder(path));
}

void SftpServerThread::handleRmdir(sftp_client_message message)
{
    const std::string path = textOf(message->filename);
    answerChange(message, path, std::string(), files_.removeFolder(path));
}

void SftpServerThread::handleRealpath(sftp_client_message message)
{
    const std::string path = textOf(message->filename);
    // Where the path leads below the home by its text: "/" the home.
    const std::string place = files_.storage().placeOf(path.empty() ? std::string(".") : path);
    if (place.empty()) return reply(message, SftpStatus::of(Fault::NOT_FOUND));
    replyName(message, place);
}

void SftpServerThread::handleRename(sftp_client_message message) { renameEntry(message, false); }

void SftpServerThread::handlePosixRename(sftp_client_message message) { renameEntry(message, true); }

void SftpServerThread::renameEntry(sftp_client_message message, bool over)
{
    const std::string from = textOf(message->filename);
    const std::string to = textOf(sftp_client_message_get_data(message));
    if (!storableName(message, to)) return;
    const std::int64_t replaced = over ? files_.storage().fileSize(to) : -1;
    if (replaced < 0) return answerChange(message, from, to, files_.rename(from, to));
    // posix-rename onto a file: the move replaces it in one step, and the
    // file it replaced leaves the home's count.
    const Fault fault = files_.storage().renameOver(from, to);
    if (fault != Fault::NONE) return reply(message, SftpStatus::of(fault));
    const std::shared_ptr<session::AccountUsage>& usage = files_.policy().usage;
    if (usage != nullptr) usage->add(-replaced, -1);
    processChanged(*current_, from, to);
    reply(message, SftpStatus::ok());
}

void SftpServerThread::handleReadlink(sftp_client_message message)
{
    reply(message, SftpStatus::unsupported());
}

void SftpServerThread::handleSymlink(sftp_client_message message)
{
    reply(message, {SSH_FX_PERMISSION_DENIED, "Links are not made here"});
}

void SftpServerThread::handleStatvfs(sftp_client_message message)
{
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(extendedPath_, entry, Storage::Facts::NAMES, fault))
        return reply(message, SftpStatus::of(fault));
    Storage::Space space;
    if (!files_.storage().capabilities().space || !files_.storage().space(space)) return reply(message, SftpStatus::unsupported());
    constexpr std::uint64_t READ_ONLY = 0x1;  // SSH_FXE_STATVFS_ST_RDONLY
    SftpPacket answer(SSH_FXP_EXTENDED_REPLY);
    answer.u32(message->id)
        .u64(space.blockSize)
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
