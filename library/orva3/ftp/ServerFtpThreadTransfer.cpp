// RETR, STOR and APPE: this thread moves the bytes itself, a step at a
// time (the transfer object's begin and step), and between the steps waits
// (controlWatch) for whichever comes first: the data connection's
// readiness, a line on the control connection (any line aborts the
// transfer), the end of the data time-out's window, or the end of a speed
// limit's pause. closeSockets from another thread shuts both connections
// down, which ends that wait at once. What can be refused (a missing file,
// a restart offset past its end) is refused before the data connection is
// waited for.
//
// Replies after the 150: "226" only for a transfer that completed; a line
// from the client gives 426 and 226; a failed transfer or a stall gives
// 426 alone (451 or 452 for an upload whose file refused a write), or that
// and 226 when a line came while it was wound up (a client that closed its
// data connection and sends ABOR): nothing the client sent goes unanswered.
// The command receiver reads only when the control connection has
// something, so a line the client sends after the last reply reaches the
// run loop.
#include "orva3/ftp/ServerFtpThread.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <win32/thread.h>
#include <win32/time.h>

#include "orva3/define/DefineFtp.h"
#include "orva3/ftp/FtpDataReadThread.h"
#include "orva3/ftp/FtpDataWriteThread.h"
#include "orva3/session/QuotaReservation.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

// The transfers' own 150 text (it names no size), put together without
// the printf family: it is written once for every transfer. The name ends
// at a NUL as %s would end it.
std::string openingText(bool binary, const std::string& argument) {
    std::string text = binary ? "Opening BINARY mode data connection for " : "Opening ASCII mode data connection for ";
    text.append(argument.c_str());
    text.push_back('.');
    return text;
}

// The size of the regular file a path names; -1 when there is none.
std::int64_t sizeOfFile(storage::Storage& storage, const std::string& path) {
    storage::Entry entry;
    storage::Fault fault = storage::Fault::NONE;
    if (!storage.stat(path, entry, storage::Storage::Facts::NAMES, fault) || entry.folder) return -1;
    return entry.size;
}

}  // namespace

int ServerFtpThread::responseRetr(std::string argument) {
    // Found, confined and opened in one step, standing where the transfer
    // starts.
    std::string held;
    storage::Fault fault = storage::Fault::NONE;
    std::unique_ptr<storage::FileReader> file = files_.storage().openRead(storagePath(argument, held), restart.offset, fault);
    if (file == nullptr) {
        processTransferFailed(DefineFtp::COMMAND_RETR, argument, 0);
        processTransferFailure(DefineFtp::COMMAND_RETR, TransferFailure::NOT_FOUND, 0);
        closeDataSocket(false);
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    // Only a restart asks the file's size here.
    const int refused = restart.offset != 0 ? refuseRestart(file->size()) : 0;
    if (refused != 0) return refused;
    if (!openDataConnection()) return replyNoDataConnection(DefineFtp::COMMAND_RETR, argument);
    const bool binary = transferType != DefineFtp::TYPE_ASCII;
    FtpDataReadThread dataThread;
    dataThread.setBinary(binary);
    dataThread.setOffset(restart.offset);
    reply(DefineFtp::CODE_150,
          openingText(binary, argument));
    if (restart.offset > 0) processRestart(DefineFtp::COMMAND_RETR, argument, restart.offset);
    dataThread.setSocket(dataSocket);
    // The file that was found is the one the transfer reads.
    dataThread.setFile(std::move(file));
    return runTransfer(DefineFtp::COMMAND_RETR, argument, dataThread);
}

int ServerFtpThread::responseStor(std::string argument) {
    return receiveFile(DefineFtp::COMMAND_STOR, argument, false);
}

int ServerFtpThread::responseAppe(std::string argument) {
    return receiveFile(DefineFtp::COMMAND_APPE, argument, true);
}

int ServerFtpThread::receiveFile(const std::string& command, const std::string& argument,
                                 bool append) {
    // A storage that cannot go on with an upload from an offset is never
    // asked to (the file there stays whole); the offer of a data
    // connection goes before the reply.
    std::string resumed;
    if (!append && restart.offset > 0 && !files_.storage().capabilitiesAt(storagePath(argument, resumed)).resume) {
        closeDataSocket(false);
        return reply(DefineFtp::CODE_504, DefineFtp::TEXT_STORAGE_NO_RESUME);
    }
    // The pre-hooks decide before the file is touched: a refused upload
    // never appears.
    if (!uploadAllowed(command, argument)) return DefineFtp::CODE_550;
    // Where the path leads is decided as the file opens, in the same step,
    // after the 150. A path outside the root does not open: the client
    // then sees the failure's 426.
    std::string held;
    const std::string named = storagePath(argument, held);
    // APPE adds at the end whatever a REST said.
    const std::int64_t offset = append ? 0 : restart.offset;
    // What the upload finds (the account's policy was asked of it before
    // the handler ran): its size decides the quota's room.
    std::int64_t existing = -1;
    files_.uploadOperation(named, append, offset, existing);
    if (offset > 0) {
        const int refused = refuseRestart(sizeOfFile(files_.storage(), named));
        if (refused != 0) return refused;
    }
    // The room is reserved as the upload writes; STOR frees the file it
    // replaces from its offset on as it goes.
    std::unique_ptr<session::SessionFiles::Upload> upload;
    const session::SessionFiles::Answer started = files_.startUpload(named, append, offset, existing, upload);
    if (!started.done()) {
        refuseQuota(command, argument, started);
        return started.verdict == session::SessionFiles::Verdict::UNAVAILABLE ? DefineFtp::CODE_451
                                                                                : DefineFtp::CODE_552;
    }
    if (!openDataConnection()) return replyNoDataConnection(command, argument);
    const bool binary = transferType != DefineFtp::TYPE_ASCII;
    FtpDataWriteThread dataThread;
    dataThread.setAppend(append);
    dataThread.setBinary(binary);
    dataThread.setOffset(offset);
    reply(DefineFtp::CODE_150,
          openingText(binary, argument));
    if (offset > 0) processRestart(command, argument, offset);
    dataThread.setTarget(files_.storage(), named);
    dataThread.setSocket(dataSocket);
    dataThread.setUpload(upload.get());
    const int code = runTransfer(command, argument, dataThread);
    // Whatever stayed of the file counts, a cut upload's part included.
    session::UploadLoop::settle(upload.get());
    return code;
}

int ServerFtpThread::runTransfer(const std::string& command, const std::string& argument,
                                 FtpDataThread& dataThread) {
    enum class Outcome { completed, interrupted, failed, stalled };

    // Under PROT P the client begins TLS once it has read the 150.
    if (!secureDataConnection(command)) return DefineFtp::CODE_425;

    const bool upload = command != DefineFtp::COMMAND_RETR;
    const ULONGLONG started = GetTickCount64();
    // The limits in force as the transfer starts.
    TransferPace pace(network_.speedLimit, upload, upload ? files_.policy().uploadKiB : files_.policy().downloadKiB);
    dataThread.setPace(&pace);
    dataThread.setRound(TRANSFER_ROUND);
    int ended = dataThread.begin();
    // Where the file is, for the records, once it was opened (or tried).
    const std::string& place = dataThread.getLocation();

    ULONGLONG markTime = GetTickCount64();
    std::int64_t markCount = 0;
    ULONGLONG reportTime = markTime;
    std::int64_t reportCount = 0;
    // The exit code of the line read during the transfer (0: none, or the
    // control connection ended).
    int lineCode = 0;
    Outcome outcome;
    // A line that came with the command is already here: look at once, so
    // that it aborts even a transfer whose first step would end it.
    ControlWatch::Woke woke = controlWatch.wait(INVALID_SOCKET, 0, 0);
    for (;;) {
        // The control connection first: a line that comes as the transfer
        // ends still makes it an interrupted one.
        if (woke == ControlWatch::Woke::LINE || woke == ControlWatch::Woke::ENDED) {
            lineCode = woke == ControlWatch::Woke::LINE ? 1 : 0;
            outcome = Outcome::interrupted;
            break;
        }
        if (ended == 0) ended = dataThread.step();
        if (ended != 0) {
            outcome = ended == FtpDataThread::RESULT_DONE ? Outcome::completed : Outcome::failed;
            break;
        }
        const ULONGLONG now = GetTickCount64();
        const std::int64_t count = dataThread.getBytesMoved();
        if (dataTimeout >= 0 && now - markTime > static_cast<ULONGLONG>(dataTimeout)) {
            if (count > markCount) {
                markTime = now;
                markCount = count;
            } else {
                processDataConnectTimeout(command, argument, count);
                outcome = Outcome::stalled;
                break;
            }
        }
        if (count > reportCount && now - reportTime >= static_cast<ULONGLONG>(PROGRESS_PAUSE)) {
            reportTime = now;
            reportCount = count;
            if (command == DefineFtp::COMMAND_RETR) {
                processRetrProgress(place, count);
            } else if (command == DefineFtp::COMMAND_STOR) {
                processStorProgress(place, count);
            } else {
                processAppeProgress(place, count);
            }
        }
        // The wait: for the data connection as the step asked, or the
        // pace's pause (0: the step handed back with more to do); never
        // past the time-out window's end, where the check above decides.
        const short wants = dataThread.getWants();
        int wait = wants != 0 ? -1 : dataThread.getPause();
        if (dataTimeout >= 0) {
            const ULONGLONG windowEnd = markTime + static_cast<ULONGLONG>(dataTimeout) + 1;
            const ULONGLONG later = GetTickCount64();
            const int left = windowEnd <= later ? 0 : static_cast<int>(windowEnd - later);
            if (wait < 0 || left < wait) wait = left;
        }
        // Bytes moved since the last report are reported when it is due,
        // even while the connection waits.
        if (count > reportCount) {
            const ULONGLONG due = reportTime + static_cast<ULONGLONG>(PROGRESS_PAUSE);
            const ULONGLONG later = GetTickCount64();
            const int left = due <= later ? 0 : static_cast<int>(due - later);
            if (wait < 0 || left < wait) wait = left;
        }
        // Only a step that waits for the data connection waits on it: during
        // a pause its end would wake the wait over and over (the step after
        // the pause finds it; closeSockets wakes the control connection).
        woke = controlWatch.wait(dataSocket != nullptr && wants != 0 ? dataSocket->getConnection() : INVALID_SOCKET,
                                 wants, wait);
    }

    // A transfer this side gives up (a line, a stall) closes its file and
    // leaves the connection as others expect it.
    if (ended == 0) dataThread.abandon();
    // An upload the account's quota stopped: the client may still be
    // sending, and is told at once.
    const bool stoppedAtQuota = upload && dataThread.getResult() == FtpDataThread::RESULT_FILE_FAILED &&
                                dataThread.getFileError() == FtpDataWriteThread::BYTE_LIMIT_REACHED;
    // An upload this side cuts (a stop, a forced disconnect, a line from
    // the client, a stall, the quota) may find the client still sending, possibly into
    // a window that never opens again: a reset tells it at once. A failed
    // upload closes in order, so that a client that has not begun to send
    // still reads the 426 (data that arrives unread resets it all the same).
    const bool cut =
        socketsClosed || outcome == Outcome::interrupted || outcome == Outcome::stalled || stoppedAtQuota;
    if (upload && cut && dataSocket != nullptr) dataSocket->resetOnClose();
    // Our side ends with the data: a client that waits for 226 before it
    // closes must not wait for the data time-out. Only a complete transfer
    // ends in order (TLS's close_notify); one whose end the client did not
    // take (it sent a line, left or stopped reading) did not complete.
    if (!closeDataSocket(outcome == Outcome::completed)) {
        lineCode = controlWatch.tookLine() ? 1 : 0;
        outcome = lineCode > 0 ? Outcome::interrupted : Outcome::failed;
    }

    if (outcome == Outcome::failed && lineCode == 0 && !stoppedAtQuota) {
        // Leave the client a moment to send its ABOR, which is then taken
        // here instead of being answered as a new command. Not after the
        // quota stopped an upload: the client did nothing to abort, and
        // waits for the 552.
        lineCode = requestReceiver.receiveWithin(RECEIVER_GRACE);
    }
    // A line taken while the transfer was wound up is the client's abort of
    // it, answered here with 426 and 226.
    // Not so when the control connection ended or was shut (a server stop):
    // nobody is there to read a 226.
    const bool lineTaken = lineCode > 0 && !socketsClosed;

    // The transfer's end is recorded with the last reply it gets, before
    // that goes: a client told it is done finds it in the log. An upload's
    // bytes are those it stored.
    const auto recordEnd = [&](int) {
        processTransferEnded(command, argument, place, dataThread.getBytesKept(), outcome == Outcome::completed,
                             GetTickCount64() - started);
    };
    int code = 0;
    if (outcome == Outcome::completed) {
        processTransferCompleted(command, argument, dataThread.getBytesKept());
        const ReplyFollower record(*this, recordEnd, true);
        code = reply(DefineFtp::CODE_226, standardText(DefineFtp::CODE_226));
    } else {
        const TransferFailure cause = outcome == Outcome::interrupted ? TransferFailure::ABORTED
                                      : outcome == Outcome::stalled   ? TransferFailure::STALLED
                                                                      : TransferFailure::CONNECTION;
        if (lineTaken) {
            code = replyTransferFailed(command, argument, dataThread, cause);
            const ReplyFollower record(*this, recordEnd, true);
            reply(DefineFtp::CODE_226, standardText(DefineFtp::CODE_226));
        } else {
            const ReplyFollower record(*this, recordEnd, true);
            code = replyTransferFailed(command, argument, dataThread, cause);
        }
    }
    return code;
}

}  // namespace orva3::net
