// REST in stream mode: the offset of the file where the next RETR or STOR
// starts. RETR sends the file from there; STOR keeps the bytes before it
// and writes what comes after them. APPE always appends and ignores it, as
// common servers do. The offset holds for the one command after REST. An
// account whose storage cannot go on with an upload from an offset is
// refused STOR after REST (504) before anything is asked, made or sent, so
// that none fails halfway; its downloads restart as any other's.
#include "orva3/ftp/ServerFtpThread.h"

#include <cstdint>
#include <limits>

#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

const char* const RESTARTING_FORMAT = "Restarting at %s. Send STOR or RETR to start the transfer.";
// A client that counts the bytes it received in ASCII type counts CR LF
// pairs where the file holds LF alone: its offset is not the file's.
const char* const ASCII_RESTART_TEXT =
    "Requested action not taken: restart is offered in binary type only.";

// Decimal digits only, as a non-negative 64-bit number; false otherwise.
bool readOffset(const std::string& text, std::int64_t& offset) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    constexpr std::uint64_t limit = std::numeric_limits<std::int64_t>::max();
    for (char byte : text) {
        if (!UtilityNumber::isDigit(byte)) return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(byte - '0');
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    offset = static_cast<std::int64_t>(value);
    return true;
}

}  // namespace

int ServerFtpThread::responseRest(std::string argument) {
    std::int64_t offset = 0;
    if (!readOffset(UtilityString::trim(argument, define::DefineString::TRIM_BOTH), offset)) {
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    }
    restart.pending = offset;
    const std::string shown = UtilityNumber::int64ToString(offset, 0);
    return reply(DefineFtp::CODE_350,
                 UtilityFormat::format(RESTARTING_FORMAT, shown.c_str()));
}

int ServerFtpThread::refuseRestart(std::int64_t fileSize) {
    if (restart.offset == 0) return 0;
    const bool ascii = transferType == DefineFtp::TYPE_ASCII;
    if (!ascii && restart.offset <= fileSize) return 0;
    // No transfer: the offer of a data connection goes before the reply,
    // so a client that connects after it finds nobody there.
    closeDataSocket(false);
    return reply(DefineFtp::CODE_554, ascii ? ASCII_RESTART_TEXT : standardText(DefineFtp::CODE_554));
}

}  // namespace orva3::net
