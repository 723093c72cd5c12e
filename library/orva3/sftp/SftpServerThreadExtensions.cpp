// OpenSSH's extensions that clients use, answered as OpenSSH's server
// answers them where the account's policy does not decide otherwise:
// limits (the largest packet, read and write served, and the handles a
// session may hold), fstatvfs and fsync on a handle, expand-path and
// home-directory ("~" is the folder the session started in, and no other
// account's home is told), lsetstat (SETSTAT of what is no link: none is
// changed as a link), copy-data (a copy from one open file into another
// within the server, held to the quota, the pace and what the writing
// handle's open was granted) and users-groups-by-id (no system user or
// group is named: the server shows its account as every entry's owner).
#include "orva3/sftp/SftpServerThread.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "orva3/sftp/SftpRequestReader.h"
#include "orva3/sftp/SftpWire.h"

namespace orva3::sftp {

using storage::Fault;
using storage::Storage;

namespace {

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

// A copy's block: read whole from the source, then written.
constexpr std::int64_t COPY_BLOCK = 64 * 1024;
constexpr auto LAST_OFFSET = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The arguments of an extension its row's message does not carry, read
// from the whole packet: its id and name first.
SftpReader argumentsOf(sftp_client_message message)
{
    SftpReader reader(message->complete_message != nullptr ? ssh_buffer_get(message->complete_message) : nullptr,
                      message->complete_message != nullptr ? ssh_buffer_get_len(message->complete_message) : 0);
    std::uint32_t id = 0;
    std::string name;
    reader.u32(id);
    reader.text(name);
    return reader;
}

}  // namespace

void SftpServerThread::handleLimits(sftp_client_message message)
{
    SftpPacket answer = extendedReply(message);
    answer.u64(SftpRequestReader::MOST_PACKET_BYTES).u64(MOST_READ).u64(MOST_WRITE).u64(SftpHandles::MOST_OPEN);
    replyExtended(answer);
}

void SftpServerThread::handleFstatvfs(sftp_client_message message)
{
    const SftpHandle* handle = handleOf(message);
    if (handle == nullptr) return reply(message, SftpStatus::badHandle());
    answerSpace(message, handle->path);
}

void SftpServerThread::handleFsync(sftp_client_message message)
{
    SftpHandle* handle = handleOf(message);
    if (handle == nullptr || handle->kind != SftpHandle::Kind::FILE) return reply(message, SftpStatus::badHandle());
    // A file only read has nothing of this session's to put on the disk.
    if (handle->writer != nullptr && !handle->writer->sync())
        return reply(message, SftpStatus::of(handle->writer->fault()));
    reply(message, SftpStatus::ok());
}

void SftpServerThread::handleExpandPath(sftp_client_message message)
{
    std::string path = textOf(message->filename);
    if (!path.empty() && path[0] == '~') {
        // "~" and "~/..." from the folder the session started in; "~name"
        // only for the account's own name: no other account's home is told.
        const std::size_t end = path.find('/');
        const std::string user = path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        if (!user.empty() && user != owner_) return reply(message, {SSH_FX_NO_SUCH_FILE, "No such user"});
        path = startFolder_ + (end == std::string::npos ? std::string() : path.substr(end));
    }
    answerPlace(message, path.empty() ? std::string(".") : path);
}

void SftpServerThread::handleHomeDirectory(sftp_client_message message)
{
    // The account's own (the folder its sessions start in); any other name
    // fails as an unknown user does on OpenSSH's server.
    if (textOf(message->filename) != owner_) return reply(message, SftpStatus::of(Fault::FAILED));
    replyName(message, startFolder_);
}

void SftpServerThread::handleLsetstat(sftp_client_message message)
{
    const std::string path = textOf(message->filename);
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (files_.storage().stat(path, entry, Storage::Facts::NAMES, fault) && entry.link)
        return reply(message, SftpStatus::noLinks());
    setStatus(message, path, nullptr);
}

void SftpServerThread::handleCopyData(sftp_client_message message)
{
    SftpReader arguments = argumentsOf(message);
    std::string readHandle;
    std::string writeHandle;
    std::uint64_t readOffset = 0;
    std::uint64_t length = 0;
    std::uint64_t writeOffset = 0;
    if (!arguments.text(readHandle) || !arguments.u64(readOffset) || !arguments.u64(length) ||
        !arguments.text(writeHandle) || !arguments.u64(writeOffset))
        return reply(message, SftpStatus::badMessage());
    SftpHandle* from = handleOf(message);
    SftpHandle* to = handles_.find(writeHandle.data(), writeHandle.size());
    // Two files, one read and one written, never the same one (OpenSSH's
    // server refuses the same handle and the same path alike).
    if (from == nullptr || to == nullptr || from->reader == nullptr || to->writer == nullptr || from == to ||
        from->place == to->place)
        return reply(message, SftpStatus::of(Fault::FAILED));
    // Offsets no file can have, as lseek(2) refuses them (EINVAL).
    if (readOffset > LAST_OFFSET || writeOffset > LAST_OFFSET) return reply(message, SftpStatus::of(Fault::INVALID));
    // Length 0: up to the source's end.
    const bool toTheEnd = length == 0;
    std::uint64_t left = toTheEnd ? LAST_OFFSET - readOffset : std::min(length, LAST_OFFSET - readOffset);
    auto readAt = static_cast<std::int64_t>(readOffset);
    auto writeAt = static_cast<std::int64_t>(writeOffset);
    static thread_local std::vector<char> block;
    block.resize(COPY_BLOCK);
    while (left > 0) {
        const int count = from->reader->readAt(readAt, block.data(),
                                               static_cast<int>(std::min<std::uint64_t>(left, COPY_BLOCK)));
        if (count < 0) return reply(message, SftpStatus::of(from->reader->fault()));
        if (count == 0) break;
        if (!to->appends && static_cast<std::uint64_t>(writeAt) > LAST_OFFSET - static_cast<std::uint64_t>(count))
            return reply(message, SftpStatus::of(Fault::INVALID));
        const std::int64_t offset = to->appends ? to->size : writeAt;
        if (!writeBlock(message, *to, offset, block.data(), count)) return;
        from->bytes += count;
        readAt += count;
        writeAt += count;
        left -= static_cast<std::uint64_t>(count);
    }
    reply(message, SftpStatus::ok());
}

void SftpServerThread::handleUsersGroups(sftp_client_message message)
{
    SftpReader arguments = argumentsOf(message);
    std::string users;
    std::string groups;
    if (!arguments.text(users) || !arguments.text(groups)) return reply(message, SftpStatus::badMessage());
    // Each id answered by an empty name, as OpenSSH's server answers an id
    // it does not know: the names of the system's users are not the
    // clients' business.
    const auto emptyNames = [](std::size_t count) {
        SftpPacket names(0);
        for (std::size_t i = 0; i < count; ++i) names.text(std::string());
        return names.body();
    };
    SftpPacket answer = extendedReply(message);
    answer.text(emptyNames(users.size() / 4)).text(emptyNames(groups.size() / 4));
    replyExtended(answer);
}

}  // namespace orva3::sftp
