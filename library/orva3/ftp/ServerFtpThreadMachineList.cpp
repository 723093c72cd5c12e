// MLSD and MLST: listings for programs rather than people. Each entry is one
// line of facts, "type=...;size=...;modify=...;perm=...; name": the type
// (file, dir, or cdir for the listed directory itself), the size of a file
// in bytes, the last write in UTC as YYYYMMDDHHMMSS, and what this session
// may do with the entry. Names are the ones LIST shows. MLSD sends its
// lines on the data connection like LIST; MLST answers with one line on the
// control connection. OPTS MLST chooses which of the facts are shown.
#include "orva3/ftp/ServerFtpThread.h"

#include <memory>
#include <set>


#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"
#include "orva3/ftp/ResponseFtpLines.h"

namespace orva3::net {

using orva3::define::DefineFtp;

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

bool allows(int allowed, int wanted) { return (allowed & wanted) == wanted; }

// The perm fact: what the session may do with the entry (nothing when it
// may not reach it at all). Changes of the entry's name depend on the
// folder that holds it; the session's root is never removed or renamed.
// What the storage cannot do at all (append, move a folder) is not offered.
std::string permissionsOf(const storage::Entry& entry, const storage::Capabilities& can) {
    using storage::Entry;
    if (entry.allowed < 0) return std::string();
    const int allowed = entry.allowed;
    const bool moves = allows(entry.holderAllowed, Entry::MAY_WRITE | Entry::MAY_ENTER);
    const bool renames = !entry.root && moves && (!entry.folder || can.folderRename);
    const bool removes = !entry.root && moves;
    std::string perm;
    if (entry.folder) {
        const bool adds = allows(allowed, Entry::MAY_WRITE | Entry::MAY_ENTER);
        if (adds) perm += 'c';
        if (removes) perm += 'd';
        if (allows(allowed, Entry::MAY_ENTER)) perm += 'e';
        if (renames) perm += 'f';
        if (allows(allowed, Entry::MAY_READ | Entry::MAY_ENTER)) perm += 'l';
        if (adds) perm += 'm';
        return perm;
    }
    const bool writes = allows(allowed, Entry::MAY_WRITE);
    if (writes && can.append) perm += 'a';
    // A read-only file is deleted by nobody, as on Win32.
    if (removes && !entry.readOnly) perm += 'd';
    if (renames) perm += 'f';
    if (allows(allowed, Entry::MAY_READ)) perm += 'r';
    if (writes) perm += 'w';
    return perm;
}

// A name holding a wildcard character ("*", "?").
bool holdsWildcard(const std::string& path) {
    return path.find_first_of("*?") != std::string::npos;
}

// One entry's chosen facts and its name, without a line end, onto line.
void appendFacts(std::string& line, int chosen, const storage::Entry& entry, const storage::Capabilities& can,
                 const char* type, const std::string& name) {
    if ((chosen & ServerFtpThread::MLST_FACT_TYPE) != 0) {
        line += "type=";
        line += type;
        line += ';';
    }
    if ((chosen & ServerFtpThread::MLST_FACT_SIZE) != 0 && !entry.folder) {
        line += "size=" + UtilityNumber::int64ToString(entry.size, 0) + ";";
    }
    if ((chosen & ServerFtpThread::MLST_FACT_MODIFY) != 0) {
        const std::string modify = ServerFtpThread::formatUtcTime(entry.modified);
        if (!modify.empty()) line += "modify=" + modify + ";";
    }
    if ((chosen & ServerFtpThread::MLST_FACT_PERM) != 0) line += "perm=" + permissionsOf(entry, can) + ";";
    line += ' ';
    line += name;
}

}  // namespace

int ServerFtpThread::responseMlsd(std::string path) {
    const std::string directory = path.empty() ? std::string(".") : path;
    // The folder is found and its names read in one step: what is listed is
    // what was found.
    std::string held;
    storage::Storage::Listed listed = storage::Storage::Listed::NOTHING;
    std::unique_ptr<storage::Listing> entries =
        files_.storage().list(storagePath(directory, held), storage::Storage::Facts::RIGHTS, listed);
    if (listed != storage::Storage::Listed::FOLDER) {
        // Nothing to list: the data connection offered for it goes as well.
        // A file is no directory to list (MLST describes one): 501.
        closeDataSocket(false);
        const int code = listed == storage::Storage::Listed::ENTRIES && !holdsWildcard(directory)
                             ? DefineFtp::CODE_501
                             : DefineFtp::CODE_550;
        return reply(code, standardText(code));
    }
    if (!openDataConnection()) return replyNoDataConnection(DefineFtp::COMMAND_MLSD, path);
    const bool utf8 = isUtf8Names();
    // Each entry's facts are what the storage it lies in can do (a mount
    // point listed in its parent is the mount's).
    const std::string folder = storagePath(directory, held);
    return sendListing(DefineFtp::COMMAND_MLSD, path, DefineFtp::COMMAND_MLSD, [&](ListingStream& listing) {
        storage::Entry entry;
        while (listing.taking() && entries->next(entry)) {
            const std::string& name = entry.name;
            if (name == ".." || holdsControlByte(name, utf8)) continue;
            std::string& line = listing.line();
            const std::size_t start = line.size();
            const char* type = name == "." ? "cdir" : entry.folder ? "dir" : "file";
            const storage::Capabilities can =
                files_.storage().capabilitiesAt(name == "." ? folder : folder + "/" + name);
            appendFacts(line, listingChoice.mlstFacts, entry, can, type, std::string());
            // The facts end in the blank before the name.
            if (!appendWireName(line, name)) {
                line.resize(start);
                continue;
            }
            line += "\r\n";
        }
    });
}

int ServerFtpThread::responseMlst(std::string path) {
    const std::string named = path.empty() ? std::string(".") : path;
    std::string held;
    storage::Entry entry;
    storage::Fault fault = storage::Fault::NONE;
    if (!files_.storage().stat(storagePath(named, held), entry, storage::Storage::Facts::RIGHTS, fault)) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    const std::string shown = path.empty() ? currentFolderShown() : path;
    std::string facts;
    appendFacts(facts, listingChoice.mlstFacts, entry, files_.storage().capabilitiesAt(storagePath(named, held)),
                entry.folder ? "dir" : "file", shown);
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
