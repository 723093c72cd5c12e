// MLSD and MLST: listings for programs rather than people. Each entry is one
// line of facts, "type=...;size=...;modify=...;perm=...; name": the type
// (file, dir, or cdir for the listed directory itself), the size of a file
// in bytes, the last write in UTC as YYYYMMDDHHMMSS, and what this session
// may do with the entry. Names are the ones LIST shows. MLSD sends its
// lines on the data connection like LIST; MLST answers with one line on the
// control connection. OPTS MLST chooses which of the facts are shown.
#include "orva3/net/ServerFtpThread.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <win32/file.h>
#include <win32/handle.h>

#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"
#include "orva3/file/PathOnDisk.h"
#include "orva3/net/ResponseFtpLines.h"

namespace orva3::net {

using orva3::define::DefineFtp;
using orva3::file::PathOnDisk;

namespace {

const char* const MLST_FIRST_FORMAT = "Listing %s";
const char* const MLST_LAST = "End";
const char* const MLST_OPTION = "MLST";
const char* const UTF8_OPTION = "UTF8";
const char* const UTF8_ON_TEXT = "UTF8 set to on: names are UTF-8.";
const char* const UTF8_OFF_TEXT = "UTF8 set to off: names are Shift_JIS.";
// A plain name (isPlainName) to learn the real path's text of the listed
// folder's entries from.
const char* const PROBE_NAME = "x";

struct Fact {
    int bit;
    const char* name;
};
const Fact FACTS[] = {{ServerFtpThread::MLST_FACT_TYPE, "type"},
                      {ServerFtpThread::MLST_FACT_SIZE, "size"},
                      {ServerFtpThread::MLST_FACT_MODIFY, "modify"},
                      {ServerFtpThread::MLST_FACT_PERM, "perm"}};

bool isDirectoryEntry(const WIN32_FIND_DATAA& found) {
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool allows(int allowed, int wanted) { return (allowed & wanted) == wanted; }

// The perm fact: what the session may do with the entry at realPath (empty
// when the session may not reach it at all). Changes of the entry's name
// depend on its directory; the session's root is never removed or renamed.
std::string permissionsOf(const WIN32_FIND_DATAA& found, int allowed, int parentAllowed,
                          bool sessionRoot) {
    const bool renames = !sessionRoot && allows(parentAllowed, PathOnDisk::MAY_WRITE | PathOnDisk::MAY_ENTER);
    std::string perm;
    if (isDirectoryEntry(found)) {
        const bool adds = allows(allowed, PathOnDisk::MAY_WRITE | PathOnDisk::MAY_ENTER);
        if (adds) perm += 'c';
        if (renames) perm += 'd';
        if (allows(allowed, PathOnDisk::MAY_ENTER)) perm += 'e';
        if (renames) perm += 'f';
        if (allows(allowed, PathOnDisk::MAY_READ | PathOnDisk::MAY_ENTER)) perm += 'l';
        if (adds) perm += 'm';
        return perm;
    }
    const bool writes = allows(allowed, PathOnDisk::MAY_WRITE);
    if (writes) perm += 'a';
    // A read-only file is deleted by nobody, as on Win32.
    if (renames && (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0) perm += 'd';
    if (renames) perm += 'f';
    if (allows(allowed, PathOnDisk::MAY_READ)) perm += 'r';
    if (writes) perm += 'w';
    return perm;
}

// The perm fact of an entry whose rights are known (allowed < 0: the
// session may not reach it at all, and may do nothing with it).
std::string permissionsOrNone(const WIN32_FIND_DATAA& found, int allowed, int parentAllowed, bool sessionRoot) {
    if (allowed < 0) return std::string();
    return permissionsOf(found, allowed, parentAllowed, sessionRoot);
}

// A name holding a wildcard character ("*", "?").
bool holdsWildcard(const std::string& path) {
    return path.find_first_of("*?") != std::string::npos;
}

// A name whose real path is the folder's own followed by the name, as the
// path's text gives it: printable ASCII, no blank at either end (a client
// path is trimmed), no character a path reads in its own way. Another
// name's path is worked out in full.
bool isPlainName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || name[0] == ' ' || name[length - 1] == ' ') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte > 0x7E || std::strchr("\\/:*?\"<>|", byte) != nullptr) return false;
    }
    return true;
}

// One entry's chosen facts and its name, without a line end.
std::string factLine(int chosen, const WIN32_FIND_DATAA& found, const std::string& type,
                     const std::string& perm, const std::string& name) {
    std::string line;
    if ((chosen & ServerFtpThread::MLST_FACT_TYPE) != 0) line += "type=" + type + ";";
    if ((chosen & ServerFtpThread::MLST_FACT_SIZE) != 0 && !isDirectoryEntry(found)) {
        const std::int64_t size =
            (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        line += "size=" + UtilityNumber::int64ToString(size, 0) + ";";
    }
    if ((chosen & ServerFtpThread::MLST_FACT_MODIFY) != 0) {
        const std::string modify = ServerFtpThread::formatUtcTime(found.ftLastWriteTime);
        if (!modify.empty()) line += "modify=" + modify + ";";
    }
    if ((chosen & ServerFtpThread::MLST_FACT_PERM) != 0) line += "perm=" + perm + ";";
    return line + " " + name;
}

}  // namespace

int ServerFtpThread::responseMlsd(std::string path) {
    const std::string directory = path.empty() ? std::string(".") : path;
    // The folder is found beneath the root and its names read in one step:
    // what is listed is what was found.
    std::string realDirectory;
    bool isDirectory = false;
    WIN32_FIND_DATAA found;
    HANDLE find = fileSystem.findFirst(directory, found, false, realDirectory, isDirectory);
    if (find == INVALID_HANDLE_VALUE || !isDirectory) {
        // Nothing to list: the data connection offered for it goes as well.
        // A file is no directory to list (MLST describes one): 501.
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
        closeDataSocket(false);
        const int code =
            find != INVALID_HANDLE_VALUE && !holdsWildcard(directory) ? DefineFtp::CODE_501 : DefineFtp::CODE_550;
        return reply(code, standardText(code));
    }
    if (!openDataConnection()) {
        FindClose(find);
        return replyNoDataConnection(DefineFtp::COMMAND_MLSD, path);
    }
    const bool listedIsRoot = fileSystem.isRoot(realDirectory);
    const int listedAllowed = std::max(0, fileSystem.allowedAccess(directory));
    const int aboveAllowed = listedIsRoot ? 0 : std::max(0, fileSystem.allowedAccess(directory + "/.."));
    // The real path of an entry with a plain name, in a folder inside the
    // root, is the folder's text and the name; one that is no link leads
    // nowhere else, and its rights come from the status the scan read and a
    // look-up of its name in the folder the scan holds open. Any other entry
    // is found beneath the root by its client path.
    const std::string probe = fileSystem.joinedPath(directory + "/" + PROBE_NAME);
    const std::string probeEnd = std::string("\\") + PROBE_NAME;
    const bool plainPathsKnown = probe.size() > probeEnd.size() &&
                                 probe.compare(probe.size() - probeEnd.size(), probeEnd.size(), probeEnd) == 0;
    const std::size_t prefixLength = probe.size() - std::strlen(PROBE_NAME);
    const bool utf8 = isUtf8Names();
    const int result = sendListing(DefineFtp::COMMAND_MLSD, path, DefineFtp::COMMAND_MLSD, [&](ListingStream& listing) {
        for (bool more = true; more && listing.taking(); more = FindNextFileA(find, &found)) {
            const std::string name = found.cFileName;
            if (name == ".." || holdsControlByte(name, utf8)) continue;
            const char* type = isDirectoryEntry(found) ? "dir" : "file";
            unsigned int mode = 0;
            std::string& line = listing.line();
            if (name == ".") {
                line += factLine(listingChoice.mlstFacts, found, "cdir",
                                 permissionsOf(found, listedAllowed, aboveAllowed, listedIsRoot), name);
            } else if (plainPathsKnown && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                       prefixLength + name.size() < MAX_PATH && isPlainName(found.cFileName) &&
                       win32::foundFileMode(find, mode)) {
                const int allowed = PathOnDisk::allowedAccessOf(
                    mode, [find](int how) { return win32::foundFileAccess(find, how); });
                line += factLine(listingChoice.mlstFacts, found, type,
                                 permissionsOf(found, allowed, listedAllowed, false), name);
            } else {
                // Beneath the session's root, so an entry that leads out of it
                // (a link) shows no right at all.
                const int allowed = fileSystem.allowedAccess(directory + "/" + name);
                line += factLine(listingChoice.mlstFacts, found, type,
                                 permissionsOrNone(found, allowed, listedAllowed, false), wireName(name));
            }
            line += "\r\n";
        }
    });
    FindClose(find);
    return result;
}

int ServerFtpThread::responseMlst(std::string path) {
    const std::string named = path.empty() ? std::string(".") : path;
    const std::string realPath = fileSystem.joinedPath(named);
    WIN32_FIND_DATAA found;
    if (realPath.empty() || !fileSystem.findEntry(named, found)) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    const std::string shown = path.empty() ? fileSystem.getCurrentDirectory() : path;
    const bool sessionRoot = fileSystem.isRoot(realPath);
    const int aboveAllowed = sessionRoot ? 0 : std::max(0, fileSystem.allowedAccess(named + "/.."));
    const std::string perm = permissionsOrNone(found, fileSystem.allowedAccess(named), aboveAllowed, sessionRoot);
    const std::string facts =
        factLine(listingChoice.mlstFacts, found, isDirectoryEntry(found) ? "dir" : "file", perm, shown);
    ResponseFtpLines response(DefineFtp::CODE_250,
                              UtilityFormat::format(MLST_FIRST_FORMAT, shown.c_str()), {facts},
                              MLST_LAST);
    sendReply(&response);
    return DefineFtp::CODE_250;
}


int ServerFtpThread::responseOpts(std::string argument) {
    const std::string text = UtilityString::trim(argument, define::DefineString::TRIM_BOTH);
    const std::string::size_type blank = text.find(' ');
    if (UtilityString::toUpper(text.substr(0, blank)) == UTF8_OPTION) {
        return chooseUtf8(blank == std::string::npos ? std::string() : text.substr(blank + 1));
    }
    if (UtilityString::toUpper(text.substr(0, blank)) != MLST_OPTION) {
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    }
    // The facts named (any case, unknown ones passed over); none named
    // chooses none.
    std::set<std::string> named;
    const std::string list = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    for (std::string::size_type start = 0; start < list.size();) {
        std::string::size_type end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        named.insert(UtilityString::toUpper(UtilityString::trim(
            list.substr(start, end - start), define::DefineString::TRIM_BOTH)));
        start = end + 1;
    }
    int chosen = 0;
    std::string shown;
    for (const Fact& fact : FACTS) {
        if (named.count(UtilityString::toUpper(fact.name)) == 0) continue;
        chosen |= fact.bit;
        shown += std::string(fact.name) + ";";
    }
    listingChoice.mlstFacts = chosen;
    return reply(DefineFtp::CODE_200, "MLST OPTS" + (shown.empty() ? std::string() : " " + shown));
}

int ServerFtpThread::chooseUtf8(const std::string& setting) {
    const std::string word =
        UtilityString::toUpper(UtilityString::trim(setting, define::DefineString::TRIM_BOTH));
    if (word != "ON" && word != "OFF") {
        return reply(DefineFtp::CODE_501, standardText(DefineFtp::CODE_501));
    }
    useUtf8Names(word == "ON");
    return reply(DefineFtp::CODE_200, word == "ON" ? UTF8_ON_TEXT : UTF8_OFF_TEXT);
}

std::string ServerFtpThread::describeMlstFacts() const {
    std::string line = MLST_OPTION;
    line += ' ';
    for (const Fact& fact : FACTS) {
        line += fact.name;
        if ((listingChoice.mlstFacts & fact.bit) != 0) line += '*';
        line += ';';
    }
    return line;
}

}  // namespace orva3::net
