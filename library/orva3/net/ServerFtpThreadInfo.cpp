// TYPE, SYST, NOOP, HELP, SIZE and MDTM: one reply each, no data connection.
#include "orva3/net/ServerFtpThread.h"

#include <win32/file.h>
#include <win32/handle.h>
#include <win32/time.h>

#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

// The resolved file opened for reading with full sharing; invalid when it
// does not open (missing, a directory, a refused path, no permission).
HANDLE openForInformation(const std::string& realPath) {
    // OPEN_EXISTING keeps a query from ever creating a file, and the full sharing lets it read a
    // file that another handle is still writing, renaming or deleting.
    return CreateFileA(realPath.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

const std::string& ServerFtpThread::getHelpText() {
    // Built on the first call and then shared by every session, so it takes the fixed 214 message
    // from DefineFtp and nothing that belongs to one session.
    static const std::string text =
        "The following commands are recognized (* =>'s unimplemented).\n"
        "    USER    PORT    STOR    MSAM*   RNTO    NLST    MKD     CDUP  \n"
        "    PASS    PASV    APPE    MRSQ*   ABOR    SITE*   XMKD    XCUP  \n"
        "    ACCT*   TYPE    MLFL*   MRCP*   DELE    SYST    RMD     STOU* \n"
        "    SMNT*   STRU*   MAIL*   ALLO*   CWD     STAT    XRMD    SIZE  \n"
        "    REIN*   MODE    MSND*   REST*   XCWD    HELP    PWD     MDTM  \n"
        "    QUIT    RETR    MSOM*   RNFR    LIST    NOOP    XPWD          \n" +
        define::DefineFtp::getResponseMessage(define::DefineFtp::CODE_214);
    return text;
}

// The argument has to match exactly. The type chosen here lasts beyond this command: pathPermitted
// reads it to decide which permission SIZE needs.
int ServerFtpThread::responseType(std::string argument) {
    if (argument == "A") {
        transferType = DefineFtp::TYPE_ASCII;
    } else if (argument == "I" || argument == "B") {
        transferType = DefineFtp::TYPE_BINARY;
    } else {
        // An unknown type leaves the earlier transferType in force.
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    }
    return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
}

int ServerFtpThread::responseSyst() {
    return reply(DefineFtp::CODE_215,
                 UtilityFormat::format(standardText(DefineFtp::CODE_215).c_str(), SYSTEM_NAME));
}

int ServerFtpThread::responseNoop() {
    return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
}

int ServerFtpThread::responseHelp() { return reply(DefineFtp::CODE_214, getHelpText()); }

int ServerFtpThread::responseSize(std::string path) {
    HANDLE file = openForInformation(fileSystem.getRealPath(path));
    if (file == INVALID_HANDLE_VALUE) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    // The size is read through the open handle, so this has to come before CloseHandle.
    const std::string size = UtilityNumber::int64ToString(UtilityFile::getFileSize(file), 0);
    CloseHandle(file);
    return reply(DefineFtp::CODE_213, size);
}

int ServerFtpThread::responseMdtm(std::string path) {
    HANDLE file = openForInformation(fileSystem.getRealPath(path));
    if (file == INVALID_HANDLE_VALUE) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    // The file's own UTC time: a round trip through local time would take
    // the zone's offset of today, not of the day the file was written.
    FILETIME written{};
    // The result is only kept here and tested after CloseHandle, so the handle is released whether
    // or not the time could be read.
    const bool known = GetFileTime(file, nullptr, nullptr, &written) != FALSE;
    CloseHandle(file);
    // A time that cannot be read and one that cannot be converted both end as an empty text, so
    // one test answers 550 for either.
    const std::string shown = known ? formatUtcTime(written) : std::string();
    if (shown.empty()) return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    return reply(DefineFtp::CODE_213, shown);
}

// Gives YYYYMMDDHHMMSS without fractions: 5 March 2024, 07:08:09 UTC becomes 20240305070809. MDTM
// and the modify fact of MLSD and MLST share it; on an empty result MDTM answers 550, while
// factLine leaves the fact out.
std::string ServerFtpThread::formatUtcTime(const FILETIME& time) {
    SYSTEMTIME utc{};
    if (FileTimeToSystemTime(&time, &utc) == FALSE) return std::string();
    // The year's %4d would pad with blanks, not zeros, but a FILETIME starts in 1601, so the year
    // has at least four digits.
    return UtilityFormat::format("%4d%02d%02d%02d%02d%02d", utc.wYear, utc.wMonth, utc.wDay,
                                 utc.wHour, utc.wMinute, utc.wSecond);
}

}  // namespace orva3::net
