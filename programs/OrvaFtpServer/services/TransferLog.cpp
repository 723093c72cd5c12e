#include "TransferLog.h"

#include <cstdio>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>
#include <win32/path.h>

#include "../records/LogSettings.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/log/LogFile.h"

namespace {

// English names whatever the process's locale (GTK sets one): tools parse them.
const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isUpload(const TransferLog::Entry& entry)
{
    return entry.command != "RETR";
}

// One xferlog field: never empty, no blank or control byte in it, UTF-8.
std::string field(const std::string& text)
{
    if (text.empty()) return "_";
    std::string out = orva3::convert::CodecShownText::escapeInvalidUtf8(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) c = '_';
    return out;
}

// The transfer log files, each opened once and kept (a file's size and
// older files as the settings last gave them): a transfer's end takes
// this lock, never a record.
std::mutex& filesLock()
{
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

struct OpenFile {
    orva3::log::LogFile* file = nullptr;
    int maxFileSize = 0;
    int maxBackups = 0;
};

orva3::log::LogFile* fileOf(const std::string& path, int maxFileSize, int maxBackups)
{
    static std::map<std::string, OpenFile>* const files = new std::map<std::string, OpenFile>();
    std::lock_guard<std::mutex> guard(filesLock());
    OpenFile& open = (*files)[path];
    if (open.file != nullptr && (open.maxFileSize != maxFileSize || open.maxBackups != maxBackups)) {
        open.file->close();
        open.file = nullptr;
    }
    if (open.file == nullptr) {
        // Readable as the other logs are: by the service's user and its group.
        open.file = orva3::log::LogFile::open(path, static_cast<std::size_t>(maxFileSize > 0 ? maxFileSize : 0),
                                              static_cast<unsigned int>(maxBackups > 0 ? maxBackups : 0), 0640);
        open.maxFileSize = maxFileSize;
        open.maxBackups = maxBackups;
    }
    return open.file;
}

}  // namespace

namespace TransferLog {

std::string xferlogLine(const Entry& entry)
{
    std::tm local{};
    localtime_r(&entry.when, &local);
    char time[96];
    std::snprintf(time, sizeof time, "%s %s %2d %02d:%02d:%02d %d", DAYS[local.tm_wday % 7], MONTHS[local.tm_mon % 12],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    // Whole seconds, rounded, and never 0: the tools divide by it.
    const std::uint64_t seconds = entry.milliseconds < 1500 ? 1 : (entry.milliseconds + 500) / 1000;
    return std::string(time) + " " + std::to_string(seconds) + " " + field(entry.address) + " " +
           std::to_string(entry.bytes) + " " + field(entry.path) + " " + (entry.binary ? "b" : "a") + " _ " +
           (isUpload(entry) ? "i" : "o") + " " + (entry.anonymous ? "a" : "r") + " " + field(entry.account) +
           " " + entry.service + " 0 * " + (entry.completed ? "c" : "i") + "\n";
}

std::string jsonLine(const Entry& entry)
{
    std::tm utc{};
    gmtime_r(&entry.when, &utc);
    char time[96];
    std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    const nlohmann::ordered_json line = {
        {"time", time},
        {"account", entry.account},
        {"anonymous", entry.anonymous},
        {"address", entry.address},
        {"path", entry.path},
        {"command", entry.command},
        {"protocol", entry.service},
        {"direction", isUpload(entry) ? "upload" : "download"},
        {"bytes", entry.bytes},
        {"seconds", static_cast<double>(entry.milliseconds) / 1000.0},
        {"result", entry.completed ? "ok" : "failed"},
    };
    // A name that is not UTF-8 after all is shown, not a reason to lose the line.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool append(const std::string& dataDir, const std::string& format, const Entry& entry, int maxFileSize,
            int maxBackups)
{
    const bool xferlog = format == LogSettings::TRANSFER_LOG_XFERLOG;
    if (!xferlog && format != LogSettings::TRANSFER_LOG_JSON) return false;
    std::string path;
    if (!win32::toLinuxPath(dataDir + (xferlog ? LogSettings::XFERLOG_FILE : LogSettings::JSON_TRANSFER_LOG_FILE),
                            path))
        return false;
    fileOf(path, maxFileSize, maxBackups)->write(xferlog ? xferlogLine(entry) : jsonLine(entry));
    return true;
}

}  // namespace TransferLog
