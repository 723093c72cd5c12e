// TYPE, MODE, STRU, SYST, NOOP, SIZE, MDTM and MFMT: one reply each, no data
// connection.
#include "orva3/ftp/ServerFtpThread.h"

#include <win32/time.h>

#include <charconv>
#include <ctime>
#include <memory>
#include <vector>

#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

// The octets an ASCII RETR of the open file sends (every LF not behind a
// CR gets one), counted from its start; -1 when it does not read.
std::int64_t asciiSize(storage::FileReader& file) {
    std::vector<char> block(64 * 1024);
    std::int64_t total = 0;
    bool afterCr = false;
    for (;;) {
        const int count = file.read(block.data(), static_cast<int>(block.size()));
        if (count < 0) return -1;
        if (count == 0) return total;
        total += count;
        for (int index = 0; index < count; ++index) {
            if (block[index] == '\n' && !afterCr) ++total;
            afterCr = block[index] == '\r';
        }
    }
}

// A size's decimal digits, as the reply shows them.
std::string sizeText(std::int64_t size) {
    char digits[24];
    const auto made = std::to_chars(digits, digits + sizeof digits, size);
    return std::string(digits, made.ptr);
}

// A type (or form, or byte size) of RFC 959 that is not served: E with or
// without a form, A with the form T or C, L with a size other than 8.
bool isUnservedType(const std::string& argument) {
    if (argument == "E" || argument == "E N" || argument == "E T" || argument == "E C" || argument == "A T" ||
        argument == "A C") {
        return true;
    }
    if (argument.size() < 3 || argument.compare(0, 2, "L ") != 0) return false;
    for (std::size_t at = 2; at < argument.size(); ++at) {
        if (!UtilityNumber::isDigit(argument[at])) return false;
    }
    return true;
}

}  // namespace

int ServerFtpThread::responseType(std::string argument) {
    // RFC 959's types: ASCII with the default form (N) and bytes of 8 bits
    // (I, and L 8) are served, as is the old B; EBCDIC, the other forms of
    // ASCII and other byte sizes are types a client may ask but not here.
    const struct {
        const char* argument;
        int type;
    } served[] = {{"A", DefineFtp::TYPE_ASCII}, {"A N", DefineFtp::TYPE_ASCII}, {"I", DefineFtp::TYPE_BINARY},
                  {"B", DefineFtp::TYPE_BINARY}, {"L 8", DefineFtp::TYPE_BINARY}};
    for (const auto& type : served) {
        if (argument != type.argument) continue;
        transferType = type.type;
        return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
    }
    if (isUnservedType(argument)) return reply(DefineFtp::CODE_504, standardText(DefineFtp::CODE_504));
    return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
}

namespace {

// The one letter of a MODE or STRU argument, upper case; 0 for anything
// else (none, or more than one).
char singleLetter(const std::string& argument) {
    if (argument.size() != 1) return 0;
    const char letter = argument[0];
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

}  // namespace

int ServerFtpThread::responseMode(std::string argument) {
    const char mode = singleLetter(argument);
    if (mode == 0) return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    if (mode != 'S') return reply(DefineFtp::CODE_504, standardText(DefineFtp::CODE_504));
    return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
}

int ServerFtpThread::responseStru(std::string argument) {
    const char structure = singleLetter(argument);
    if (structure == 0) return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    if (structure != 'F') return reply(DefineFtp::CODE_504, standardText(DefineFtp::CODE_504));
    return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
}

int ServerFtpThread::responseAbor() { return reply(DefineFtp::CODE_226, standardText(DefineFtp::CODE_226)); }

int ServerFtpThread::responseSyst() { return reply(DefineFtp::CODE_215, DefineFtp::TEXT_SYSTEM_TYPE); }

int ServerFtpThread::responseNoop() {
    return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
}

int ServerFtpThread::responseSize(std::string path) {
    std::string held;
    const std::string& named = storagePath(path, held);
    // In binary type the size is the file's own: its status tells it.
    if (transferType != DefineFtp::TYPE_ASCII) {
        const std::int64_t size = files_.storage().fileSize(named);
        if (size < 0) return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
        return reply(DefineFtp::CODE_213, sizeText(size));
    }
    storage::Fault fault = storage::Fault::NONE;
    std::unique_ptr<storage::FileReader> file = files_.storage().openRead(named, 0, fault);
    if (file == nullptr) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    // In ASCII type the size is what a RETR would send now (line ends
    // made CR LF), counted up to a bound; past it 550.
    std::int64_t size = file->size();
    size = size <= ASCII_SIZE_LIMIT ? asciiSize(*file) : -1;
    if (size < 0) return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    return reply(DefineFtp::CODE_213, sizeText(size));
}

int ServerFtpThread::responseMdtm(std::string path) {
    std::string held;
    storage::Fault fault = storage::Fault::NONE;
    std::unique_ptr<storage::FileReader> file = files_.storage().openRead(storagePath(path, held), 0, fault);
    if (file == nullptr) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    // The file's own UTC time: a round trip through local time would take
    // the zone's offset of today, not of the day the file was written.
    const std::int64_t written = file->modified();
    const std::string shown = written >= 0 ? formatUtcTime(written) : std::string();
    if (shown.empty()) return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    return reply(DefineFtp::CODE_213, shown);
}

int ServerFtpThread::responseMfmt(std::string argument) {
    // YYYYMMDDHHMMSS, UTC (RFC 3659's time-val; a fraction is let go), a
    // blank, the path.
    const std::size_t blank = argument.find(' ');
    const std::string time = argument.substr(0, blank);
    const std::string path = blank == std::string::npos ? std::string() : argument.substr(blank + 1);
    const std::string whole = time.substr(0, time.find('.'));
    struct tm parts {};
    const bool digits = whole.size() == 14 && whole.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || path.empty()) return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    parts.tm_year = std::stoi(whole.substr(0, 4)) - 1900;
    parts.tm_mon = std::stoi(whole.substr(4, 2)) - 1;
    parts.tm_mday = std::stoi(whole.substr(6, 2));
    parts.tm_hour = std::stoi(whole.substr(8, 2));
    parts.tm_min = std::stoi(whole.substr(10, 2));
    parts.tm_sec = std::stoi(whole.substr(12, 2));
    if (parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 || parts.tm_min > 59 ||
        parts.tm_sec > 60)
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    const std::int64_t seconds = static_cast<std::int64_t>(timegm(&parts));
    std::string held;
    const std::string& named = storagePath(path, held);
    if (files_.storage().setStatus(named, &seconds, nullptr) != storage::Fault::NONE)
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    return reply(DefineFtp::CODE_213, "Modify=" + whole + "; " + path);
}

std::string ServerFtpThread::formatUtcTime(std::int64_t ticks) {
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    SYSTEMTIME utc{};
    if (FileTimeToSystemTime(&time, &utc) == FALSE) return std::string();
    return UtilityFormat::format("%4d%02d%02d%02d%02d%02d", utc.wYear, utc.wMonth, utc.wDay,
                                 utc.wHour, utc.wMinute, utc.wSecond);
}

}  // namespace orva3::net
