// MLSD and MLST: listings for programs rather than people. Each entry is one
// line of facts, "type=...;size=...;modify=...;perm=...; name": the type
// (file, dir, or cdir for the listed directory itself), the size of a file
// in bytes, the last write in UTC as YYYYMMDDHHMMSS, and what this session
// may do with the entry. Names are the ones LIST shows. MLSD sends its
// lines on the data connection like LIST; MLST answers with one line on the
// control connection. OPTS MLST chooses which of the facts are shown.
#include "orva3/net/ServerFtpThread.h"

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
std::string permissions(const WIN32_FIND_DATAA& found, const std::string& realPath,
                        int parentAllowed, bool sessionRoot) {
    if (realPath.empty()) return std::string();
    const int allowed = PathOnDisk::allowedAccess(realPath);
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
    const std::string modify = ServerFtpThread::formatUtcTime(found.ftLastWriteTime);
    if ((chosen & ServerFtpThread::MLST_FACT_MODIFY) != 0 && !modify.empty()) {
        line += "modify=" + modify + ";";
    }
    if ((chosen & ServerFtpThread::MLST_FACT_PERM) != 0) line += "perm=" + perm + ";";
    return line + " " + name;
}

std::string parentOf(const std::string& realPath) {
    return UtilityFile::canonicalize(realPath + "\\..");
}

// The entry the real path names, as the directory that holds it lists it.
bool findEntry(const std::string& realPath, WIN32_FIND_DATAA& found) {
    const std::string path = UtilityFile::removeBackslash(realPath);
    const std::string name = UtilityFile::getFileName(path);
    HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    // A name with wildcard characters is taken as a pattern: only the
    // entry of exactly that name counts.
    bool matched = name == found.cFileName;
    while (!matched && FindNextFileA(find, &found)) matched = name == found.cFileName;
    FindClose(find);
    return matched;
}

}  // namespace

int ServerFtpThread::responseMlsd(std::string path) {
    const std::string directory = path.empty() ? std::string(".") : path;
    const std::string realDirectory = fileSystem.getRealPath(directory);
    if (realDirectory.empty() || !UtilityFile::isDirectory(realDirectory)) {
        // Nothing to list: the data connection offered for it goes as well.
        // A file is no directory to list (MLST describes one): 501.
        closeDataSocket(false);
        const int code = !realDirectory.empty() && UtilityFile::exists(realDirectory) ? DefineFtp::CODE_501
                                                                                       : DefineFtp::CODE_550;
        return reply(code, standardText(code));
    }
    if (!openDataConnection()) return replyNoDataConnection(DefineFtp::COMMAND_MLSD, path);
    const bool listedIsRoot = fileSystem.isRoot(realDirectory);
    const int listedAllowed = PathOnDisk::allowedAccess(realDirectory);
    const int aboveAllowed = PathOnDisk::allowedAccess(parentOf(realDirectory));
    std::string listing;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((realDirectory + "\\*").c_str(), &found);
    for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &found)) {
        const std::string name = found.cFileName;
        if (name == ".." || holdsControlByte(name)) continue;
        if (name == ".") {
            listing += factLine(listingChoice.mlstFacts, found, "cdir",
                                permissions(found, realDirectory, aboveAllowed, listedIsRoot), name);
        } else {
            // Each entry through the session's root, so an entry that leads
            // out of it (a link) shows no right at all.
            const std::string realPath = fileSystem.getRealPath(directory + "/" + name);
            listing += factLine(listingChoice.mlstFacts, found, isDirectoryEntry(found) ? "dir" : "file",
                                permissions(found, realPath, listedAllowed, false), wireName(name));
        }
        listing += "\r\n";
    }
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    return sendListing(DefineFtp::COMMAND_MLSD, path, DefineFtp::COMMAND_MLSD, listing);
}

int ServerFtpThread::responseMlst(std::string path) {
    const std::string realPath = fileSystem.getRealPath(path.empty() ? std::string(".") : path);
    WIN32_FIND_DATAA found;
    if (realPath.empty() || !findEntry(realPath, found)) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    const std::string shown = path.empty() ? fileSystem.getCurrentDirectory() : path;
    const std::string perm = permissions(found, realPath, PathOnDisk::allowedAccess(parentOf(realPath)),
                                         fileSystem.isRoot(realPath));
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
