// RETR, STOR and APPE: the bytes move on a data thread while this thread
// watches three things: the data thread's end, its progress against the
// data time-out, and the control connection, where any line aborts the
// transfer.
//
// Replies after the 150: "226" only for a transfer that completed; a line
// from the client gives 426 and 226; a failed data thread or a stall gives
// 426 alone (451 or 452 for an upload whose file refused a write), or that
// and 226 when a line came while it was wound up (a client that closed its
// data connection and sends ABOR): nothing the client sent goes unanswered.
// The data thread is joined before its socket is closed. The command
// receiver reads on this thread only when the control connection has
// something, so a line the client sends after the last reply reaches the
// run loop.
#include "orva3/net/ServerFtpThread.h"

#include <win32/file.h>
#include <win32/handle.h>
#include <win32/thread.h>
#include <win32/time.h>

#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/lib/WinSock/WinSock.h"
#include "orva3/net/FtpDataReadThread.h"
#include "orva3/net/FtpDataWriteThread.h"

namespace orva3::net {

using orva3::define::DefineFtp;
using orva3::lib::WinSock;

namespace {

// The transfers' own 150 text (it names no size).
const char* const OPENING_FORMAT = "Opening %s mode data connection for %s.";

// The size of the file at the real path; -1 when it does not open.
std::int64_t sizeOfFile(const std::string& realPath) {
    HANDLE file = CreateFileA(realPath.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    const std::int64_t size = UtilityFile::getFileSize(file);
    CloseHandle(file);
    return size;
}

// Ended, or never started (a thread that could not start reads as ended).
bool hasEnded(orva3::windows::Thread& thread) {
    return thread.isEnded() || thread.getExitCode() != STILL_ACTIVE;
}

}  // namespace

SOCKET ServerFtpThread::transferEndWake() {
    if (transferWake == INVALID_SOCKET) transferWake = WinSock::createWakeSocket();
    return transferWake;
}

int ServerFtpThread::responseRetr(std::string argument) {
    if (!openDataConnection()) return replyNoDataConnection(DefineFtp::COMMAND_RETR, argument);
    const std::string realPath = fileSystem.getRealPath(argument);
    HANDLE test = CreateFileA(realPath.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (test == INVALID_HANDLE_VALUE) {
        processTransferFailed(DefineFtp::COMMAND_RETR, argument, 0);
        reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
        closeDataSocket(false);
        return DefineFtp::CODE_550;
    }
    const int refused = refuseRestart(UtilityFile::getFileSize(test));
    CloseHandle(test);
    if (refused != 0) {
        closeDataSocket(false);
        return refused;
    }
    const bool binary = transferType != DefineFtp::TYPE_ASCII;
    FtpDataReadThread dataThread;
    dataThread.setBinary(binary);
    dataThread.setOffset(restart.offset);
    reply(DefineFtp::CODE_150,
          UtilityFormat::format(OPENING_FORMAT, binary ? "BINARY" : "ASCII", argument.c_str()));
    if (restart.offset > 0) processRestart(DefineFtp::COMMAND_RETR, argument, restart.offset);
    dataThread.setSocket(dataSocket);
    dataThread.setFileName(realPath);
    return runTransfer(DefineFtp::COMMAND_RETR, argument, realPath, dataThread);
}

int ServerFtpThread::responseStor(std::string argument) {
    return receiveFile(DefineFtp::COMMAND_STOR, argument, false);
}

int ServerFtpThread::responseAppe(std::string argument) {
    return receiveFile(DefineFtp::COMMAND_APPE, argument, true);
}

int ServerFtpThread::receiveFile(const std::string& command, const std::string& argument,
                                 bool append) {
    if (!openDataConnection()) return replyNoDataConnection(command, argument);
    // A path outside the root resolves to the empty text, which the data
    // thread fails to open: the client then sees the failure's 426.
    const std::string realPath = fileSystem.getRealPath(argument);
    // APPE adds at the end whatever a REST said.
    const std::int64_t offset = append ? 0 : restart.offset;
    if (offset > 0) {
        const int refused = refuseRestart(sizeOfFile(realPath));
        if (refused != 0) {
            closeDataSocket(false);
            return refused;
        }
    }
    const bool binary = transferType != DefineFtp::TYPE_ASCII;
    FtpDataWriteThread dataThread;
    dataThread.setAppend(append);
    dataThread.setBinary(binary);
    dataThread.setOffset(offset);
    reply(DefineFtp::CODE_150,
          UtilityFormat::format(OPENING_FORMAT, binary ? "BINARY" : "ASCII", argument.c_str()));
    if (offset > 0) processRestart(command, argument, offset);
    dataThread.setFileName(realPath);
    dataThread.setSocket(dataSocket);
    return runTransfer(command, argument, realPath, dataThread);
}

int ServerFtpThread::runTransfer(const std::string& command, const std::string& argument,
                                 const std::string& realPath, FtpDataThread& dataThread) {
    enum class Outcome { completed, interrupted, failed, stalled };

    // Under PROT P the client begins TLS once it has read the 150.
    if (!secureDataConnection(command)) return DefineFtp::CODE_425;

    // The data thread rings its end on the wake socket, so the watch below
    // sleeps until something happens: the data thread's end, a readable
    // control connection, a time-out window's end, the next progress report.
    const SOCKET endWake = transferEndWake();
    dataThread.setEndWake(endWake);
    dataThread.start(CREATE_SUSPENDED, 0, nullptr);
    dataThread.resume();

    ULONGLONG markTime = GetTickCount64();
    std::int64_t markCount = 0;
    // A line that came with the command is already here: look at once.
    // Bytes still in the connection show in the first wait.
    bool controlReady = requestReceiver.hasWholeRequest();
    // The exit code of the line read during the transfer (0: the control
    // connection ended).
    int lineCode = 0;
    Outcome outcome;
    for (;;) {
        // The control connection first: a line that comes as the data
        // thread ends still makes the transfer an interrupted one.
        if (controlReady) {
            lineCode = requestReceiver.receiveWithin(0);
            if (lineCode != RequestReceiver::TIMED_OUT) {
                outcome = Outcome::interrupted;
                break;
            }
        }
        if (dataThread.isFinished()) dataThread.wait(INFINITE);  // only its return is left
        if (hasEnded(dataThread)) {
            outcome = dataThread.isEnded() && dataThread.getExitCode() == FtpDataThread::RESULT_DONE
                          ? Outcome::completed
                          : Outcome::failed;
            break;
        }
        const ULONGLONG now = GetTickCount64();
        const std::int64_t count = dataThread.getByteCount();
        if (dataTimeout >= 0 && now - markTime > static_cast<ULONGLONG>(dataTimeout)) {
            if (count > markCount) {
                markTime = GetTickCount64();
                markCount = count;
            } else {
                processDataConnectTimeout(command, argument, count);
                outcome = Outcome::stalled;
                break;
            }
        }
        if (count > markCount) {
            if (command == DefineFtp::COMMAND_RETR) {
                processRetrProgress(realPath, count);
            } else if (command == DefineFtp::COMMAND_STOR) {
                processStorProgress(realPath, count);
            } else {
                processAppeProgress(realPath, count);
            }
        }
        int wait = PROGRESS_PAUSE;
        if (dataTimeout >= 0) {
            // Just past the window's end, where the check above decides.
            const ULONGLONG windowEnd = markTime + static_cast<ULONGLONG>(dataTimeout) + 1;
            const ULONGLONG later = GetTickCount64();
            if (windowEnd <= later) {
                wait = 0;
            } else if (windowEnd - later < static_cast<ULONGLONG>(wait)) {
                wait = static_cast<int>(windowEnd - later);
            }
        }
        const int ready = socket != nullptr ? socket->waitReceive(wait, endWake) : -1;
        // A failed wait reads as an ended control connection.
        controlReady = ready == 1 || ready < 0;
    }

    // The data thread goes first: asked to stop, unblocked by shutting its
    // connection down, and joined while the socket still exists.
    if (!hasEnded(dataThread)) {
        dataThread.requestAbort();
        if (dataSocket != nullptr) dataSocket->shutdown(Socket::SHUTDOWN_BOTH);
    }
    dataThread.close();
    dataThread.closeFile();
    // Its end's byte, so that the next transfer's wait is not woken by it.
    WinSock::takeWake(endWake);
    // An upload this side cuts (a stop, a forced disconnect, a line from
    // the client, a stall) may find the client still sending, possibly into
    // a window that never opens again: a reset tells it at once. A failed
    // upload closes in order, so that a client that has not begun to send
    // still reads the 426 (data that arrives unread resets it all the same).
    const bool upload = command != DefineFtp::COMMAND_RETR;
    const bool cut = socketsClosed || outcome == Outcome::interrupted || outcome == Outcome::stalled;
    if (upload && cut && dataSocket != nullptr) dataSocket->resetOnClose();
    // Our side ends with the data: a client that waits for 226 before it
    // closes must not wait for the data time-out.
    closeDataSocket(false);

    if (outcome == Outcome::failed) {
        // Leave the client a moment to send its ABOR, which is then taken
        // here instead of being answered as a new command.
        lineCode = requestReceiver.receiveWithin(RECEIVER_GRACE);
    }
    // A line taken while the transfer was wound up is the client's abort of
    // it, answered here with 426 and 226.
    // Not so when the control connection ended or was shut (a server stop):
    // nobody is there to read a 226.
    const bool lineTaken = lineCode > 0 && !socketsClosed;

    if (outcome == Outcome::completed) {
        return reply(DefineFtp::CODE_226, standardText(DefineFtp::CODE_226));
    }
    const int code = replyTransferFailed(command, argument, dataThread);
    if (lineTaken) reply(DefineFtp::CODE_226, standardText(DefineFtp::CODE_226));
    return code;
}

}  // namespace orva3::net
