// EPSV and EPRT: the data-connection commands with the network protocol
// named: "1" IPv4, "2" IPv6, each served on a control connection of its own
// family (RFC 2428: the data connection goes where the control one does).
// EPSV listens through PASV's own listener and EPRT's address passes PORT's
// own checks, so neither opens a way that PASV and PORT keep shut.
#include "orva3/ftp/ServerFtpThread.h"

#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

const char* const EPSV_ALL_TEXT = "EPSV ALL accepted: only EPSV opens data connections now.";
const char* const PROTOCOL_IPV4 = "1";
const char* const PROTOCOL_IPV6 = "2";
// A port number has at most five digits.
constexpr std::size_t PORT_DIGITS = 5;

bool allDigits(const std::string& text, std::size_t limit) {
    if (text.empty() || text.size() > limit) return false;
    for (char byte : text) {
        if (!UtilityNumber::isDigit(byte)) return false;
    }
    return true;
}

// The argument's fields between its delimiters, "<d>1<d>host<d>port<d>":
// the delimiter is the first byte (printable, no digit), and it must end
// the argument and stand exactly four times.
bool splitExtendedAddress(const std::string& argument, std::string& protocol, std::string& host,
                          std::string& port) {
    if (argument.size() < 4) return false;
    const char delimiter = argument[0];
    if (delimiter < 33 || delimiter > 126 || UtilityNumber::isDigit(delimiter) ||
        argument.back() != delimiter) {
        return false;
    }
    std::string* fields[] = {&protocol, &host, &port};
    std::size_t start = 1;
    for (std::string* field : fields) {
        const std::size_t end = argument.find(delimiter, start);
        if (end == std::string::npos) return false;
        *field = argument.substr(start, end - start);
        start = end + 1;
    }
    return start == argument.size();
}

}  // namespace

int ServerFtpThread::responseEpsv(std::string argument) {
    const std::string word =
        UtilityString::toUpper(UtilityString::trim(argument, define::DefineString::TRIM_BOTH));
    if (word == "ALL") {
        dataChoice.epsvAllOnly = true;
        return reply(DefineFtp::CODE_200, EPSV_ALL_TEXT);
    }
    const char* const own = isIpv6Session() ? PROTOCOL_IPV6 : PROTOCOL_IPV4;
    if (!word.empty() && word != own) {
        if (allDigits(word, PORT_DIGITS)) return reply(DefineFtp::CODE_522, unsupportedFamilyText());
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    }
    int port = 0;
    if (!openPassiveListener(port)) {
        return reply(DefineFtp::CODE_425, standardText(DefineFtp::CODE_425));
    }
    return reply(DefineFtp::CODE_229, UtilityFormat::format(standardText(DefineFtp::CODE_229).c_str(), port));
}

int ServerFtpThread::responseEprt(std::string argument) {
    std::string protocol;
    std::string host;
    std::string portText;
    if (!splitExtendedAddress(argument, protocol, host, portText) ||
        !allDigits(protocol, PORT_DIGITS)) {
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    }
    if (protocol != (isIpv6Session() ? PROTOCOL_IPV6 : PROTOCOL_IPV4)) {
        return reply(DefineFtp::CODE_522, unsupportedFamilyText());
    }
    if (!allDigits(portText, PORT_DIGITS) ||
        !useActiveAddress(host, UtilityNumber::stringToInt(portText))) {
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    }
    return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
}

std::string ServerFtpThread::unsupportedFamilyText() const {
    // The table's text names IPv4's number; an IPv6 session serves "2".
    if (!isIpv6Session()) return standardText(DefineFtp::CODE_522);
    return "Network protocol not supported, use (2)";
}

}  // namespace orva3::net
