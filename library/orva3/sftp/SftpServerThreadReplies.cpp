// Answers: every answer a request gets leaves through one of these, and
// each first records the request's status (recorded rows) and writes what
// the request holds in the log. A client that has read an answer can rely
// on its records being in the log: a crash after it loses none of an
// operation the client was told was done, as an FTP command's records are
// written before its reply.
#include "orva3/sftp/SftpServerThread.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include "orva3/log/Logger.h"
#include "orva3/sftp/SftpRequestReader.h"
#include "orva3/sftp/SftpWire.h"

namespace orva3::sftp {

void SftpServerThread::settle(const SftpStatus& status)
{
    if (current_ != nullptr && current_->recorded) processStatus(*current_, status);
    // One write for all of the request's records: the serve loop holds
    // them from the moment it has the request.
    log::Logger::writeHeldRecords();
}

void SftpServerThread::reply(sftp_client_message message, const SftpStatus& status)
{
    settle(status);
    sftp_reply_status(message, status.code, status.message);
}

bool SftpServerThread::replyHandle(sftp_client_message message, std::unique_ptr<SftpHandle> handle)
{
    const std::string wire = handles_.add(std::move(handle));
    if (wire.empty()) {
        reply(message, SftpStatus::tooManyHandles());
        return false;
    }
    settle(SftpStatus::ok());
    ssh_string answer = ssh_string_new(wire.size());
    ssh_string_fill(answer, wire.data(), wire.size());
    sftp_reply_handle(message, answer);
    ssh_string_free(answer);
    return true;
}

void SftpServerThread::replyAttributes(sftp_client_message message, const storage::Entry& entry)
{
    sftp_attributes_struct attributes{};
    fillAttributes(entry, attributes);
    settle(SftpStatus::ok());
    sftp_reply_attr(message, &attributes);
}

void SftpServerThread::replyName(sftp_client_message message, const std::string& name)
{
    sftp_attributes_struct attributes{};
    settle(SftpStatus::ok());
    sftp_reply_name(message, name.c_str(), &attributes);
}

void SftpServerThread::replyData(sftp_client_message message, char* framed, int count)
{
    settle(SftpStatus::ok());
    SftpWire::sendData(connection_->channel(), message->id, framed, static_cast<std::uint32_t>(count));
}

void SftpServerThread::replyNames(sftp_client_message message)
{
    settle(SftpStatus::ok());
    sftp_reply_names(message);
}

SftpPacket SftpServerThread::extendedReply(sftp_client_message message) const
{
    SftpPacket answer(SSH_FXP_EXTENDED_REPLY);
    answer.u32(SftpRequestReader::idOf(message));
    return answer;
}

void SftpServerThread::replyExtended(SftpPacket& answer)
{
    settle(SftpStatus::ok());
    answer.send(connection_->channel());
}

}  // namespace orva3::sftp
