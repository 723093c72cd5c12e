// The record of every transfer that began, finished or failed (2000100),
// for tools that read the log, and its line in the transfer log when one is
// asked for (log.xml's transfer-log row; see TransferLog.h).
#include "ThreadOrvaFtpServer.h"

#include <win32/codepage.h>
#include <win32/names.h>
#include <win32/path.h>

#include <ctime>

#include "ProgramGlobals.h"
#include "TransferLog.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

namespace {

constexpr int MESSAGE_TRANSFER_ENDED = 2000100;

std::string int64Text(std::int64_t value)
{
    return orva3::UtilityNumber::int64ToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

// Milliseconds as seconds with three decimals: "0.012".
std::string secondsText(std::uint64_t milliseconds)
{
    // The remainder is 0 to 999, so it has one to three digits and 3 - size cannot go below zero.
    // 12 ms gives "12", padded to "012" and joined as "0.012"; 61005 ms gives "61.005".
    std::string fraction = std::to_string(milliseconds % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

}  // namespace

// Writes the log record for every ended transfer, then a transfer log line only when a format is
// set. Both report the same outcome, byte count and duration.
void ThreadOrvaFtpServer::processTransferEnded(std::string command, std::string argument, std::string realPath,
                                               std::int64_t byteCount, bool completed, std::uint64_t milliseconds)
{
    // The comparison is exact, and every command other than RETR is recorded as received.
    const bool download = command == orva3::define::DefineFtp::COMMAND_RETR;
    const std::string user = getUser();
    {
        static constinit orva3::log::RecordPlace PLACE(MESSAGE_TRANSFER_ENDED, "ThreadOrvaFtpServer",
                                                       "ThreadOrvaFtpServer::processTransferEnded", __LINE__);
        // These texts are named locals so that they live until writeLog returns, whatever the
        // values array keeps of them.
        std::string holder;
        const std::string bytes = int64Text(byteCount);
        const std::string seconds = secondsText(milliseconds);
        const std::string address = getIpAddress();
        const std::string port = int64Text(getPort());
        const orva3::log::RecordValue values[] = {{"DIRECTION", download ? "送信" : "受信"},
                                                  {"RESULT", completed ? "完了" : "失敗"},
                                                  {"USER", user},
                                                  {"PATH", shownView(argument, holder)},
                                                  {"BYTES", bytes},
                                                  {"SECONDS", seconds},
                                                  {"IPADDRESS", address},
                                                  {"PORT", port}};
        writeLog(PLACE, values);
    }

    const std::string format = dataLogSettings.getTransferLogFormat();
    // The record above is already written at this point, so switching the transfer log off does
    // not lose it.
    if (format == LogSettings::TRANSFER_LOG_NONE) return;
    TransferLog::Entry entry;
    // Taken after the transfer, so this is its end; the start lies the given milliseconds earlier.
    entry.when = std::time(nullptr);
    {
        // The storage's location is the disk's own names (UTF-8).
        win32::ScopedNameEncoding diskNames(win32::NameEncoding::Utf8);
        // A path that cannot be converted is shown as "?" and the line is still written.
        if (!win32::toLinuxPath(realPath, entry.path)) entry.path = "?";
    }
    // Set after the UTF-8 block has closed, and in force to the end of the method, so
    // TransferLog::append runs under it as well.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    // An anonymous client is known by the address it typed (user is
    // "anonymous|address").
    const std::size_t bar = user.find('|');
    // The bar alone decides this: "anonymous|guest" has it at index 9, so the account becomes
    // "guest", while "bob" has none and is used whole.
    entry.anonymous = bar != std::string::npos;
    if (!win32::cp932::toUtf8(entry.anonymous ? user.substr(bar + 1) : user, entry.account)) entry.account = "?";
    entry.address = getIpAddress();
    entry.command = command;
    // Every type other than ASCII counts as binary.
    entry.binary = getTransferType() != orva3::define::DefineFtp::TYPE_ASCII;
    entry.bytes = byteCount;
    entry.milliseconds = milliseconds;
    entry.completed = completed;
    TransferLog::append(dataConfig.getDataDir(), format, entry, dataLogSettings.getTransferLogFileSize(),
                        dataLogSettings.getTransferLogFiles());
}
