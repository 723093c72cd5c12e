/*
 * Reads an account's comma list of protocol names and answers what it permits. Each query splits
 * the text afresh into a list of names and looks the wanted name up in it, so no state is kept
 * between calls. A text that yields no name restricts nothing, while one holding only unknown
 * names lets nobody in.
 */
#include "AccountProtocols.h"

#include <algorithm>
#include <vector>

namespace {

const char* const FTP = "ftp";
const char* const FTPS = "ftps";
const char* const SFTP = "sftp";
const char* const WEB = "web";

// The names the text gives, blanks around each dropped.
std::vector<std::string> namesOf(const std::string& protocols)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // Runs once more when start equals the size, which covers an empty text or a trailing comma;
    // that piece is blank and adds nothing. For "ftp, web" the pieces end at 3 and 8, giving "ftp"
    // and "web".
    while (start <= protocols.size()) {
        std::size_t end = protocols.find(',', start);
        if (end == std::string::npos) end = protocols.size();
        const std::size_t first = protocols.find_first_not_of(' ', start);
        const std::size_t last = protocols.find_last_not_of(' ', end == 0 ? 0 : end - 1);
        // Both searches can run past this piece into a neighbour, so a blank piece is caught by
        // comparing first with end and last with first.
        if (first != std::string::npos && first < end && last != std::string::npos && last >= first)
            names.push_back(protocols.substr(first, last - first + 1));
        start = end + 1;
    }
    return names;
}

bool names(const std::vector<std::string>& list, const char* name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

namespace AccountProtocols {

bool isName(const std::string& word)
{
    return word == FTP || word == FTPS || word == SFTP || word == WEB;
}

bool allows(const std::string& protocols, Protocol protocol, bool tls)
{
    const std::vector<std::string> list = namesOf(protocols);
    if (list.empty()) return true;
    switch (protocol) {
    case Protocol::FTP:
        // FTP allowed in clear is allowed under TLS too: TLS takes nothing away.
        return names(list, FTP) || (tls && names(list, FTPS));
    case Protocol::SFTP:
        return names(list, SFTP);
    case Protocol::WEB:
        return names(list, WEB);
    }
    return false;
}

bool needsProtectedData(const std::string& protocols)
{
    const std::vector<std::string> list = namesOf(protocols);
    // "ftps" gives true; "ftp,ftps" and an empty text give false.
    return names(list, FTPS) && !names(list, FTP);
}

const char* nameOf(Protocol protocol, bool tls)
{
    switch (protocol) {
    case Protocol::FTP:
        return tls ? FTPS : FTP;
    case Protocol::SFTP:
        return SFTP;
    case Protocol::WEB:
        return WEB;
    }
    return FTP;
}

}  // namespace AccountProtocols
