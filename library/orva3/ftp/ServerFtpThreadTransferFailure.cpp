// The end of a transfer that did not complete: which reply, which record and
// which cause it is counted under. The transfer object says what ended it.
// An upload whose local file refused a write is the server's own failure,
// told as such: 552 when the account's quota stopped it, 452 when the disk
// is full, 451 for any other local fault (with the store's words when the
// quota's room could not be asked of the site's store). Everything else, a reset or
// broken data connection included, is 426. The partial file stays.
#include "orva3/ftp/ServerFtpThread.h"

#include "orva3/define/DefineFtp.h"
#include "orva3/ftp/FtpDataWriteThread.h"

namespace orva3::net {

using orva3::define::DefineFtp;

const char* ServerFtpThread::failureName(TransferFailure cause) {
    switch (cause) {
    case TransferFailure::NOT_FOUND: return "not-found";
    case TransferFailure::NO_DATA_CONNECTION: return "no-data-connection";
    case TransferFailure::CONNECTION: return "connection";
    case TransferFailure::ABORTED: return "aborted";
    case TransferFailure::STALLED: return "stalled";
    case TransferFailure::QUOTA: return "quota";
    case TransferFailure::DISK_FULL: return "disk-full";
    case TransferFailure::FILE: return "file";
    case TransferFailure::STORE_UNAVAILABLE: return "store-unavailable";
    }
    return "";
}

void ServerFtpThread::processTransferWriteFailed(std::string command, std::string argument,
                                                 std::int64_t byteCount, storage::Fault, std::uint32_t) {
    processTransferFailed(command, argument, byteCount);
}

int ServerFtpThread::replyTransferFailed(const std::string& command, const std::string& argument,
                                         FtpDataThread& dataThread, TransferFailure cause) {
    const bool upload = command != DefineFtp::COMMAND_RETR;
    const std::int64_t kept = dataThread.getBytesKept();
    if (dataThread.getResult() == FtpDataThread::RESULT_FILE_FAILED) cause = TransferFailure::FILE;
    if (upload && cause == TransferFailure::FILE) {
        const storage::Fault fault = dataThread.getFileFault();
        if (fault == storage::Fault::LIMIT) {
            // The account's quota, not the disk: the part that fit stays.
            processQuotaReached(command, argument, kept, false);
            processTransferFailure(command, TransferFailure::QUOTA, kept);
            return reply(DefineFtp::CODE_552, standardText(DefineFtp::CODE_552));
        }
        if (fault == storage::Fault::UNAVAILABLE) {
            // As the quota's: the part that was granted stays.
            processStoreUnavailable(command, argument, kept);
            processTransferFailure(command, TransferFailure::STORE_UNAVAILABLE, kept);
            return reply(DefineFtp::CODE_451, DefineFtp::TEXT_STORE_UNAVAILABLE);
        }
        const bool full = fault == storage::Fault::FULL;
        processTransferWriteFailed(command, argument, kept, fault, dataThread.getFileError());
        processTransferFailure(command, full ? TransferFailure::DISK_FULL : TransferFailure::FILE, kept);
        const int code = full ? DefineFtp::CODE_452 : DefineFtp::CODE_451;
        return reply(code, standardText(code));
    }
    processTransferFailed(command, argument, kept);
    processTransferFailure(command, cause, kept);
    return reply(DefineFtp::CODE_426, standardText(DefineFtp::CODE_426));
}

}  // namespace orva3::net
