// The end of a transfer that did not complete: which reply and which record.
// The transfer object says what ended it. An upload whose local file refused a
// write is the server's own failure, told as such: 452 when the disk or the
// quota is full, 451 for any other local fault. Everything else, a reset
// or broken data connection included, is 426. The partial file stays.
#include "orva3/net/ServerFtpThread.h"

#include "orva3/define/DefineFtp.h"
#include "orva3/net/FtpDataWriteThread.h"

namespace orva3::net {

using orva3::define::DefineFtp;

void ServerFtpThread::processTransferWriteFailed(std::string command, std::string argument,
                                                 std::int64_t byteCount, storage::Fault, std::uint32_t) {
    processTransferFailed(command, argument, byteCount);
}

int ServerFtpThread::replyTransferFailed(const std::string& command, const std::string& argument,
                                         FtpDataThread& dataThread) {
    const bool upload = command != DefineFtp::COMMAND_RETR;
    if (upload && dataThread.getResult() == FtpDataThread::RESULT_FILE_FAILED) {
        const storage::Fault fault = dataThread.getFileFault();
        if (fault == storage::Fault::LIMIT) {
            // The account's quota, not the disk: the part that fit stays.
            const auto* writer = dynamic_cast<const FtpDataWriteThread*>(&dataThread);
            processQuotaReached(command, argument,
                                writer != nullptr ? writer->getBytesStored() : dataThread.getBytesMoved(), false);
            return reply(DefineFtp::CODE_552, standardText(DefineFtp::CODE_552));
        }
        processTransferWriteFailed(command, argument, dataThread.getBytesMoved(), fault, dataThread.getFileError());
        const int code = fault == storage::Fault::FULL ? DefineFtp::CODE_452 : DefineFtp::CODE_451;
        return reply(code, standardText(code));
    }
    processTransferFailed(command, argument, dataThread.getBytesMoved());
    return reply(DefineFtp::CODE_426, standardText(DefineFtp::CODE_426));
}

}  // namespace orva3::net
