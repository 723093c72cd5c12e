// A transfer's end, as FTP records one: its record (2000100), its line in
// the transfer log when log.xml asks for one (service "sftp"), its count in
// /metrics by the listener "sftp". An SFTP transfer is named by the FTP
// command it is (RETR, STOR, APPE), so that tools that count one count both.
#include "ThreadOrvaSftpServer.h"

#include <win32/codepage.h>
#include <win32/names.h>
#include <win32/path.h>

#include <ctime>

#include "../core/ProgramGlobals.h"
#include "../core/TransferLog.h"
#include "../metrics/FtpMetrics.h"
#include "orva3/session/SessionPolicy.h"

namespace {

constexpr int MESSAGE_TRANSFER_ENDED = 2000100;

// Milliseconds as seconds with three decimals: "0.012".
std::string secondsText(std::uint64_t milliseconds)
{
    std::string fraction = std::to_string(milliseconds % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

const char* commandOf(const ThreadOrvaSftpServer::Transfer& transfer)
{
    if (transfer.direction == ThreadOrvaSftpServer::Direction::DOWNLOAD) return "RETR";
    return transfer.operation == orva3::session::SessionPolicy::OP_APPEND ? "APPE" : "STOR";
}

}  // namespace

void ThreadOrvaSftpServer::processTransferEnded(const Transfer& transfer)
{
    const bool download = transfer.direction == Direction::DOWNLOAD;
    const std::string command = commandOf(transfer);
    const std::string user = getUser();
    orva3::type::PairList values;
    values.add("DIRECTION", download ? "送信" : "受信");
    values.add("RESULT", transfer.completed ? "完了" : "失敗");
    values.add("USER", user);
    values.add("PATH", shown(transfer.path));
    values.add("BYTES", std::to_string(transfer.bytes));
    values.add("SECONDS", secondsText(transfer.milliseconds));
    addClient(values);
    writeLog(MESSAGE_TRANSFER_ENDED, values, "ThreadOrvaSftpServer::processTransferEnded", __LINE__);
    FtpMetrics::transfer(LISTENER, command, transfer.completed, transfer.bytes);

    const std::string format = dataLogSettings.getTransferLogFormat();
    if (format == LogSettings::TRANSFER_LOG_NONE) return;
    TransferLog::Entry entry;
    entry.when = std::time(nullptr);
    {
        // The storage's location is the disk's own names (UTF-8).
        win32::ScopedNameEncoding diskNames(win32::NameEncoding::Utf8);
        if (!win32::toLinuxPath(transfer.location, entry.path)) entry.path = "?";
    }
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    const std::size_t bar = user.find('|');
    entry.anonymous = bar != std::string::npos;
    if (!win32::cp932::toUtf8(entry.anonymous ? user.substr(bar + 1) : user, entry.account)) entry.account = "?";
    entry.address = getIpAddress();
    entry.command = command;
    entry.service = LISTENER;
    entry.bytes = transfer.bytes;
    entry.milliseconds = transfer.milliseconds;
    entry.completed = transfer.completed;
    TransferLog::append(dataConfig.getDataDir(), format, entry, dataLogSettings.getTransferLogFileSize(),
                        dataLogSettings.getTransferLogFiles());
}
