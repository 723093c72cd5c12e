// Files: OPEN gives a handle on a file read or written, READ and WRITE
// move its bytes at the offsets the client names (paced by the speed
// limits, writes held to the quota), FSTAT tells its facts, CLOSE ends the
// transfer. One open file is one transfer in the records, the transfer log
// and /metrics.
#include "orva3/sftp/SftpServerThread.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <win32/time.h>

#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/sftp/SftpRules.h"

namespace orva3::sftp {

using session::SessionPolicy;
using storage::Fault;
using storage::Storage;

namespace {

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

bool SftpServerThread::awaitPace(SftpHandle& handle)
{
    return handle.pace == nullptr || SessionEngine::awaitPace(*handle.pace);
}

void SftpServerThread::handleOpen(sftp_client_message message)
{
    // Refused at the handles' limit before anything is made, emptied,
    // reserved or asked of a hook: the handle would not be kept.
    if (handles_.full()) return reply(message, SftpStatus::tooManyHandles());
    const std::string path = textOf(message->filename);
    const std::uint32_t flags = message->flags;
    const SftpRules::OpenAsk ask = SftpRules::openAsk(flags);
    const bool reads = ask.reads;
    auto handle = std::make_unique<SftpHandle>();
    handle->path = path;
    handle->place = files_.storage().placeOf(path);
    Fault fault = Fault::NONE;
    if (!ask.writes) {
        handle->reader = files_.storage().openRead(path, 0, fault);
        if (handle->reader == nullptr) return reply(message, SftpStatus::of(fault));
        handle->operation = SessionPolicy::OP_DOWNLOAD;
        return openTransfer(message, std::move(handle));
    }
    storage::Entry entry;
    Fault missing = Fault::NONE;
    const bool exists = files_.storage().stat(path, entry, Storage::Facts::NAMES, missing);
    if (exists && entry.folder) return reply(message, SftpStatus::of(Fault::IS_A_FOLDER));
    if (!exists && (flags & SSH_FXF_CREAT) == 0) return reply(message, SftpStatus::of(Fault::NOT_FOUND));
    if (exists && ask.makesNew) return reply(message, SftpStatus::of(Fault::EXISTS));
    if (!exists && !storableName(message, path)) return;
    std::int64_t existing = -1;
    const bool into = writesInto(flags);
    handle->operation = files_.uploadOperation(path, into, 0, existing);
    // What the storage cannot do (append, write among a file's bytes) is
    // refused before anything is reserved, asked of a hook or opened.
    const storage::Capabilities can = files_.storage().capabilitiesAt(path);
    if (!SftpRules::storageServesOpen(can, flags, existing)) return reply(message, SftpStatus::unsupported());
    // The quota's hold from now to the close: a new file's place in the
    // file quota, room at all; what an emptied file held is its credit.
    // Asked before the pre-hooks: a hook never hears of an upload the
    // quota refuses.
    const session::SessionFiles::Answer started = files_.startUpload(path, into, 0, existing, handle->upload);
    if (!started.done()) return answerShort(message, path, started);
    if (!processUploadAsked(*current_, path, handle->operation)) return reply(message, SftpStatus::refused());
    // A file that is there and will be read too is opened for reading
    // first: a read that cannot open leaves it as it was, not emptied.
    if (reads && exists) {
        handle->reader = files_.storage().openRead(path, 0, fault);
        if (handle->reader == nullptr) return reply(message, SftpStatus::of(fault));
    }
    Storage::WriteMode mode = Storage::WriteMode::KEEP;
    if (!exists) {
        mode = Storage::WriteMode::NEW;
    } else if ((flags & SSH_FXF_TRUNC) != 0) {
        mode = Storage::WriteMode::REPLACE;
    } else if ((flags & SSH_FXF_APPEND) != 0) {
        mode = Storage::WriteMode::APPEND;
    } else if (!can.writeAtOffset) {
        // An empty file kept is an emptied one: written from its start.
        mode = Storage::WriteMode::REPLACE;
    }
    // A new file is made with the mode asked (less the service's umask),
    // as open(2) makes OpenSSH's.
    const sftp_attributes asked = message->attr;
    const unsigned int newMode = asked != nullptr && (asked->flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0
                                     ? SftpRules::allowedMode(asked->permissions, false)
                                     : Storage::NEW_FILE_MODE;
    handle->writer = files_.storage().openWrite(path, mode, 0, fault, newMode);
    if (handle->writer == nullptr) return reply(message, SftpStatus::of(fault));
    if (reads && !exists) {
        handle->reader = files_.storage().openRead(path, 0, fault);
        if (handle->reader == nullptr) {
            // The file this open made goes again with its failure.
            handle->writer.reset();
            files_.storage().remove(path);
            return reply(message, SftpStatus::of(fault));
        }
    }
    if (!exists) noteMade(handle->place);
    handle->appends = (flags & SSH_FXF_APPEND) != 0;
    handle->size = mode == Storage::WriteMode::KEEP || mode == Storage::WriteMode::APPEND ? existing : 0;
    // An account that may append but not overwrite writes nothing below
    // the file's end as it found it.
    if (handle->operation == SessionPolicy::OP_APPEND && !handle->place.empty() &&
        !files_.policy().allows(SessionPolicy::OP_OVERWRITE, handle->place))
        handle->keepBelow = existing;
    openTransfer(message, std::move(handle));
}

void SftpServerThread::openTransfer(sftp_client_message message, std::unique_ptr<SftpHandle> handle)
{
    const bool upload = handle->writer != nullptr;
    handle->pace = std::make_unique<net::TransferPace>(network_.speedLimit, upload,
                                                       upload ? files_.policy().uploadKiB : files_.policy().downloadKiB);
    handle->started = GetTickCount64();
    if (replyHandle(message, std::move(handle))) noteTransfer(0);
}

void SftpServerThread::handleClose(sftp_client_message message)
{
    std::unique_ptr<SftpHandle> handle =
        message->handle != nullptr ? handles_.take(ssh_string_data(message->handle), ssh_string_len(message->handle))
                                   : nullptr;
    if (handle == nullptr) return reply(message, SftpStatus::badHandle());
    // An upload's stream of WRITEs ends here: the room read ahead for them
    // is given back (the next large WRITE asks for it again).
    if (handle->writer != nullptr && input_ != nullptr) input_->stopReadingAhead();
    // The client's close ends its upload well: only now is the file made
    // where a storage keeps files only whole.
    if (handle->kind == SftpHandle::Kind::FILE && handle->writer != nullptr && handle->refused == Fault::NONE) {
        const session::UploadLoop::Step made = session::UploadLoop::finish(*handle->writer, true);
        if (!made.ok()) {
            handle->refused = made.fault;
            handle->refusedError = made.error;
            endTransfer(*handle, true);
            return reply(message, SftpStatus::of(made.fault));
        }
    }
    if (handle->kind == SftpHandle::Kind::FILE) endTransfer(*handle, true);
    reply(message, SftpStatus::ok());
}

void SftpServerThread::endTransfer(SftpHandle& handle, bool completed)
{
    Transfer transfer;
    transfer.direction = handle.writer != nullptr ? Direction::UPLOAD : Direction::DOWNLOAD;
    transfer.operation = handle.operation;
    transfer.path = handle.path;
    transfer.place = handle.place;
    if (handle.writer != nullptr) transfer.location = handle.writer->location();
    else if (handle.reader != nullptr) transfer.location = handle.reader->location();
    transfer.bytes = handle.bytes;
    transfer.milliseconds = GetTickCount64() - handle.started;
    transfer.completed = completed && handle.refused == Fault::NONE;
    transfer.fault = handle.refused;
    transfer.error = handle.refusedError;
    // The file is closed and what it holds counted before the records say
    // the transfer ended.
    handle.writer.reset();
    handle.reader.reset();
    session::UploadLoop::settle(handle.upload.get());
    processTransferEnded(transfer);
    noteTransferEnded();
}

void SftpServerThread::handleRead(sftp_client_message message)
{
    SftpHandle* handle = handleOf(message);
    if (handle == nullptr || handle->reader == nullptr) return reply(message, SftpStatus::badHandle());
    // An offset no file can have (the wire's are unsigned): as lseek(2)
    // refuses it (EINVAL).
    if (message->offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return reply(message, SftpStatus::of(Fault::INVALID));
    const auto offset = static_cast<std::int64_t>(message->offset);
    // The file is read into the answer's packet, after its head's room.
    // The room grows to the largest READ the session has asked: a session
    // of small files never zeroes (and faults in) a packet's 255 KiB.
    static thread_local std::vector<char> block;
    if (block.size() < SftpWire::DATA_HEAD) block.resize(SftpWire::DATA_HEAD);
    // A READ of nothing is answered with nothing, as OpenSSH answers it.
    if (message->len == 0) return replyData(message, block.data(), 0);
    if (!awaitPace(*handle)) return;
    // More than a packet holds is answered with what it holds: the client
    // asks again from where the answer ends.
    std::int64_t length = std::min<std::uint32_t>(message->len, MOST_READ);
    length = std::min(length, handle->pace->allowance());
    const auto room = SftpWire::DATA_HEAD + static_cast<std::size_t>(std::max<std::int64_t>(length, 0));
    if (block.size() < room) block.resize(room);
    const int count = handle->reader->readAt(offset, block.data() + SftpWire::DATA_HEAD, static_cast<int>(length));
    if (count == 0) return reply(message, SftpStatus::endOfFile());
    if (count < 0) return reply(message, SftpStatus::of(handle->reader->fault()));
    replyData(message, block.data(), count);
    handle->bytes += count;
    handle->pace->take(count);
    noteTransfer(handle->bytes);
}

bool SftpServerThread::quotaRoom(sftp_client_message message, SftpHandle& handle, session::UploadLoop& loop,
                                 std::int64_t length)
{
    // Room for the whole write or none of it: an SFTP write is done or not.
    // What was granted of a write refused whole stays this handle's.
    const session::UploadLoop::Step room = loop.reserveWhole(length);
    if (room.ok()) return true;
    // The quota's LIMIT, or UNAVAILABLE: its room not asked of the site's
    // store. Each is recorded once a handle.
    if (handle.refused != room.fault) {
        handle.refused = room.fault;
        if (room.fault == Fault::UNAVAILABLE) processStoreUnavailable(*current_, handle.path, handle.bytes);
        else processQuotaReached(*current_, handle.path, handle.bytes, false);
    }
    reply(message, SftpStatus::of(room.fault));
    return false;
}

void SftpServerThread::handleWrite(sftp_client_message message)
{
    SftpHandle* handle = handleOf(message);
    if (handle == nullptr || handle->writer == nullptr) return reply(message, SftpStatus::badHandle());
    const char* bytes = message->data != nullptr ? static_cast<const char*>(ssh_string_data(message->data)) : nullptr;
    const std::int64_t length = message->data != nullptr ? static_cast<std::int64_t>(ssh_string_len(message->data)) : 0;
    // A write whose end no file can have is refused as lseek(2) refuses it
    // (EINVAL): offset and length are the client's, and their sum must not
    // wrap.
    constexpr auto LAST = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!handle->appends && (message->offset > LAST || static_cast<std::uint64_t>(length) > LAST - message->offset))
        return reply(message, SftpStatus::of(Fault::INVALID));
    const std::int64_t offset = handle->appends ? handle->size : static_cast<std::int64_t>(message->offset);
    if (!writeBlock(message, *handle, offset, bytes, length)) return;
    reply(message, SftpStatus::ok());
}

bool SftpServerThread::writeBlock(sftp_client_message message, SftpHandle& handle, std::int64_t offset,
                                  const char* bytes, std::int64_t length)
{
    // A storage that takes a file's bytes in order only is refused a write
    // elsewhere before it is tried; the file keeps what came in order, and
    // the transfer did not complete.
    if (!handle.appends && !SftpRules::storageServesWrite(files_.storage().capabilitiesAt(handle.path), handle.size, offset)) {
        handle.refused = Fault::UNSUPPORTED;
        reply(message, SftpStatus::unsupported());
        return false;
    }
    if (offset < handle.keepBelow) {
        processPolicyRefused(*current_, handle.path, SessionPolicy::OP_OVERWRITE, handle.place);
        reply(message, SftpStatus::refused());
        return false;
    }
    const std::int64_t end = offset + length;
    session::UploadLoop loop(*handle.writer, handle.upload.get());
    // Only what grows the file takes room; a write within it takes none.
    if (!quotaRoom(message, handle, loop, std::max<std::int64_t>(end - handle.size, 0))) return false;
    if (!awaitPace(handle)) return false;
    const session::UploadLoop::Step written = loop.writeWhole(handle.appends ? -1 : offset, bytes, length);
    if (!written.ok()) {
        handle.refused = written.fault;
        handle.refusedError = written.error;
        reply(message, SftpStatus::of(handle.refused));
        return false;
    }
    if (end > handle.size) handle.size = end;
    handle.bytes += length;
    handle.pace->take(length);
    noteTransfer(handle.bytes);
    return true;
}

void SftpServerThread::handleFstat(sftp_client_message message)
{
    SftpHandle* handle = handleOf(message);
    if (handle == nullptr) return reply(message, SftpStatus::badHandle());
    storage::Entry entry;
    Fault fault = Fault::NONE;
    // A file open for reading on a storage that keeps no mode (an object
    // store) is told by its reader, which learnt its size and date when it
    // opened: asking the store again would cost a request for nothing more.
    if (handle->reader != nullptr && !files_.storage().capabilitiesAt(handle->path).status) {
        entry.size = handle->reader->size();
        entry.modified = handle->reader->modified();
        if (entry.size >= 0 && entry.modified >= 0) return replyAttributes(message, entry);
        entry = storage::Entry();
    }
    if (!files_.storage().stat(handle->path, entry, Storage::Facts::STATUS, fault)) {
        // Moved or removed meanwhile: the open file still tells its size.
        entry = storage::Entry();
        entry.folder = handle->kind == SftpHandle::Kind::FOLDER;
        if (handle->writer != nullptr) entry.size = handle->writer->size();
        else if (handle->reader != nullptr) entry.size = handle->reader->size();
        if (handle->reader != nullptr) entry.modified = handle->reader->modified();
    }
    replyAttributes(message, entry);
}

void SftpServerThread::handleFsetstat(sftp_client_message message)
{
    SftpHandle* handle = handleOf(message);
    if (handle == nullptr) return reply(message, SftpStatus::badHandle());
    setStatus(message, handle->path, handle);
}

}  // namespace orva3::sftp
