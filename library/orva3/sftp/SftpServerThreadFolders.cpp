// Folders: OPENDIR gives a handle on a folder's listing, READDIR hands out
// its entries a part at a time as the storage reads them (a large folder is
// never held whole), each with its attributes and the long name `ls -l`
// would show. A name holding a control character is left out, as the FTP
// session's listings leave it out.
#include "orva3/sftp/SftpServerThread.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace orva3::sftp {

using storage::Fault;
using storage::Storage;

namespace {

// Entries one READDIR answer holds at most.
constexpr int ENTRIES_PER_ANSWER = 100;
// Six months: an older (or a future) entry shows its year in a long name.
constexpr std::int64_t HALF_YEAR = 182LL * 24 * 3600;

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

bool holdsControl(const std::string& name)
{
    for (std::size_t at = 0; at < name.size(); ++at) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte < 0x20 || byte == 0x7F) return true;
        if (byte == 0xC2 && at + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[at + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// The permission bits an entry shows: its own, or the usual ones when the
// storage tells none.
unsigned int modeOf(const storage::Entry& entry)
{
    const unsigned int bits = entry.mode != 0 ? (entry.mode & 07777u) : (entry.folder ? 0755u : 0644u);
    return bits | (entry.folder ? static_cast<unsigned int>(S_IFDIR) : static_cast<unsigned int>(S_IFREG));
}

}  // namespace

void SftpServerThread::fillAttributes(const storage::Entry& entry, sftp_attributes_struct& attributes) const
{
    attributes.flags = SSH_FILEXFER_ATTR_SIZE | SSH_FILEXFER_ATTR_PERMISSIONS | SSH_FILEXFER_ATTR_ACMODTIME;
    attributes.size = static_cast<std::uint64_t>(entry.size < 0 ? 0 : entry.size);
    attributes.permissions = modeOf(entry);
    const std::int64_t seconds = entry.modified > 0 ? entry.modifiedUnixSeconds() : 0;
    attributes.mtime = static_cast<std::uint32_t>(seconds < 0 ? 0 : seconds);
    attributes.atime = attributes.mtime;
    attributes.mtime64 = attributes.mtime;
    attributes.atime64 = attributes.atime;
}

std::string SftpServerThread::longName(const storage::Entry& entry) const
{
    const unsigned int mode = modeOf(entry);
    char rights[11] = "----------";
    rights[0] = entry.folder ? 'd' : '-';
    const char letters[] = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        if ((mode & (0400u >> bit)) != 0) rights[1 + bit] = letters[bit];
    const std::time_t modified = entry.modified > 0 ? static_cast<std::time_t>(entry.modifiedUnixSeconds()) : 0;
    std::tm local{};
    localtime_r(&modified, &local);
    const std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - static_cast<std::int64_t>(modified);
    char when[32];
    std::strftime(when, sizeof when, age >= 0 && age < HALF_YEAR ? "%b %e %H:%M" : "%b %e  %Y", &local);
    char head[160];
    std::snprintf(head, sizeof head, "%s    1 %-8s %-8s %8lld %s ", rights, owner_.c_str(), owner_.c_str(),
                  static_cast<long long>(entry.size < 0 ? 0 : entry.size), when);
    return head + entry.name;
}

void SftpServerThread::handleOpendir(sftp_client_message message)
{
    // No folder opened for a handle that would not be kept.
    if (handles_.full()) return reply(message, SftpStatus::tooManyHandles());
    const std::string path = textOf(message->filename);
    Storage::Listed listed = Storage::Listed::NOTHING;
    std::unique_ptr<storage::Listing> listing = files_.storage().list(path, Storage::Facts::STATUS, listed);
    if (listing == nullptr || listed != Storage::Listed::FOLDER) {
        storage::Entry entry;
        Fault fault = Fault::NOT_FOUND;
        // A file is there, or nothing: said as such.
        if (files_.storage().stat(path, entry, Storage::Facts::NAMES, fault) && !entry.folder) fault = Fault::NOT_A_FOLDER;
        return reply(message, SftpStatus::of(fault == Fault::NONE ? Fault::DENIED : fault));
    }
    auto handle = std::make_unique<SftpHandle>();
    handle->kind = SftpHandle::Kind::FOLDER;
    handle->path = path;
    handle->place = files_.storage().placeOf(path);
    handle->listing = std::move(listing);
    replyHandle(message, std::move(handle));
}

void SftpServerThread::handleReaddir(sftp_client_message message)
{
    SftpHandle* handle = handleOf(message);
    if (handle == nullptr || handle->listing == nullptr) return reply(message, SftpStatus::badHandle());
    int added = 0;
    storage::Entry entry;
    while (!handle->listed && added < ENTRIES_PER_ANSWER) {
        if (!handle->listing->next(entry)) {
            handle->listed = true;
            break;
        }
        if (holdsControl(entry.name)) continue;
        sftp_attributes_struct attributes{};
        fillAttributes(entry, attributes);
        sftp_reply_names_add(message, entry.name.c_str(), longName(entry).c_str(), &attributes);
        ++added;
    }
    if (added == 0) return reply(message, SftpStatus::endOfFile());
    replyNames(message);
}

}  // namespace orva3::sftp
