// STAT, ALLO and ACCT (RFC 959 and RFC 1123 4.1.2.13's minimum): STAT tells
// the session's status, or lists a path on the control connection; ALLO and
// ACCT have nothing to do here and say so with 202.
#include "orva3/ftp/ServerFtpThread.h"

#include <vector>

#include <win32/codepage.h>

#include "orva3/UtilityFormat.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/ftp/ResponseFtpLines.h"

namespace orva3::net {

using orva3::define::DefineFtp;

int ServerFtpThread::responseStat(std::string argument) {
    if (!argument.empty()) {
        // The path's long listing as LIST sends it, each line behind a
        // blank so that none reads as a reply's last line.
        // No line is split between two parts.
        std::vector<std::string> lines;
        ListingStream listing(LISTING_PART, [&lines](const std::string& part, bool) {
            for (std::string::size_type start = 0, end; (end = part.find("\r\n", start)) != std::string::npos;
                 start = end + 2) {
                lines.push_back(part.substr(start, end - start));
            }
            return true;
        });
        const bool listed = longListing(argument, listing);
        listing.finish();
        if (!listed) return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
        ResponseFtpLines response(DefineFtp::CODE_213,
                                  UtilityFormat::format(DefineFtp::TEXT_PATH_STATUS_FIRST.c_str(), argument.c_str()),
                                  lines, DefineFtp::TEXT_STATUS_LAST);
        sendReply(&response);
        return DefineFtp::CODE_213;
    }
    std::vector<std::string> lines;
    if (socket != nullptr) {
        lines.push_back(UtilityFormat::format(DefineFtp::TEXT_STATUS_CONNECTED.c_str(),
                                              socket->getPeerAddress().c_str(), socket->getPeerPort()));
    }
    // The name is kept in Shift_JIS, as the accounts hold it; a UTF-8
    // session is told it in UTF-8.
    std::string name = getUser();
    std::string inUtf8;
    if (utf8Names && win32::cp932::toUtf8(name, inUtf8)) name = inUtf8;
    lines.push_back(loggedIn ? UtilityFormat::format(DefineFtp::TEXT_STATUS_USER.c_str(), name.c_str())
                             : DefineFtp::TEXT_STATUS_NO_USER);
    lines.push_back(UtilityFormat::format(DefineFtp::TEXT_STATUS_TYPE.c_str(),
                                          transferType == DefineFtp::TYPE_ASCII ? "ASCII" : "BINARY"));
    lines.push_back(DefineFtp::TEXT_STATUS_MODE);
    if (dataChoice.mode == DefineFtp::MODE_PASSIVE && passiveListener != nullptr) {
        lines.push_back(UtilityFormat::format(DefineFtp::TEXT_STATUS_PASSIVE.c_str(), passivePort));
    } else if (dataChoice.mode == DefineFtp::MODE_ACTIVE) {
        lines.push_back(UtilityFormat::format(DefineFtp::TEXT_STATUS_ACTIVE.c_str(), dataChoice.host.c_str(),
                                              dataChoice.port));
    } else {
        lines.push_back(DefineFtp::TEXT_STATUS_NO_DATA);
    }
    if (dataChoice.epsvAllOnly) lines.push_back(DefineFtp::TEXT_STATUS_EPSV_ALL);
    TlsConnection* control = socket != nullptr ? socket->getTls() : nullptr;
    if (control != nullptr) {
        const std::string protocol = control->getProtocol();
        lines.push_back(UtilityFormat::format(tls.isDataProtected() ? DefineFtp::TEXT_STATUS_TLS_PROTECTED.c_str()
                                                                    : DefineFtp::TEXT_STATUS_TLS_CLEAR_DATA.c_str(),
                                              protocol.c_str()));
    } else {
        lines.push_back(tls.isOffered() ? DefineFtp::TEXT_STATUS_TLS_OFFERED : DefineFtp::TEXT_STATUS_NO_TLS);
    }
    ResponseFtpLines response(DefineFtp::CODE_211, DefineFtp::TEXT_STATUS_FIRST, lines, DefineFtp::TEXT_STATUS_LAST);
    sendReply(&response);
    return DefineFtp::CODE_211;
}

int ServerFtpThread::responseAllo(std::string) {
    return reply(DefineFtp::CODE_202, standardText(DefineFtp::CODE_202));
}

int ServerFtpThread::responseAcct(std::string) {
    return reply(DefineFtp::CODE_202, standardText(DefineFtp::CODE_202));
}

}  // namespace orva3::net
