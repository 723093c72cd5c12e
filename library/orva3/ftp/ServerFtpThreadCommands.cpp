// The command table: every command word the session serves, what it needs
// before its handler runs, what its argument names as a path (and so which
// operation the account's policy must allow there), the handler, and the
// line it adds to FEAT. A need is a property of the row ("unknown unless
// TLS is offered", "refused after EPSV ALL"), checked here in one place in
// the order of the Need values, and the path's operation after them; the
// handlers do the rest. HELP and FEAT are read from the same
// rows (ServerFtpThreadFeatures.cpp), so a new command is a row and a
// handler. A word not in the table gets responseUnknown, as does a TLS
// command while no TLS is offered.
#include "orva3/ftp/ServerFtpThread.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

const char* const LOGIN_NEEDS_TLS_TEXT = "Login refused: this server requires TLS (use AUTH TLS first).";
const char* const EPSV_ONLY_TEXT = "Only EPSV is accepted after EPSV ALL.";

// Telnet's interrupt and its "Synch" (IAC IP, IAC DM), which a client may
// send before ABOR; with urgent data kept in line they reach the word.
bool isTelnetSignal(char byte) {
    const unsigned char value = static_cast<unsigned char>(byte);
    return value == 0xFF || value == 0xF4 || value == 0xF2;
}

// The word is ABOR once the Telnet signals before it are dropped.
bool isAbortWord(const std::string& word) {
    std::string::size_type start = 0;
    while (start < word.size() && isTelnetSignal(word[start])) ++start;
    return start > 0 && word.compare(start, std::string::npos, DefineFtp::COMMAND_ABOR) == 0;
}

}  // namespace

const std::vector<ServerFtpCommand>& ServerFtpThread::commandTable() {
    using Session = ServerFtpThread;
    using Command = ServerFtpCommand;
    using enum ServerFtpCommand::Need;
    using enum ServerFtpCommand::PathUse;
    using Argument = const std::string&;
    constexpr unsigned LOGIN = NEEDS_LOGIN;
    constexpr unsigned DATA = NEEDS_LOGIN | DATA_NEEDS_TLS;
    constexpr unsigned NEW_NAME = NEEDS_LOGIN | NAMES_AN_ENTRY;
    constexpr unsigned UPLOAD = DATA | NAMES_AN_ENTRY;
    constexpr unsigned CHOICE = NEEDS_LOGIN | NOT_AFTER_EPSV_ALL;
    constexpr unsigned TLS = NEEDS_TLS_OFFERED;
    // RFC 775's names, which RFC 1123 asks servers to take from old
    // clients; HELP names each command once, by its RFC 959 name.
    constexpr unsigned OLD_NAME = UNLISTED;
    static const std::vector<Command> table = {
        {DefineFtp::COMMAND_USER, LOGIN_NEEDS_TLS, NO_PATH, [](Session& s, Argument a) { return s.responseUser(a); }},
        {DefineFtp::COMMAND_PASS, LOGIN_NEEDS_TLS, NO_PATH,
         [](Session& s, Argument a) { return s.responsePass(s.getUser(), a); }},
        {DefineFtp::COMMAND_QUIT, ENDS_SESSION, NO_PATH, [](Session& s, Argument) { return s.responseQuit(); }},
        {DefineFtp::COMMAND_PASV, CHOICE, NO_PATH, [](Session& s, Argument) { return s.responsePasv(); }},
        {DefineFtp::COMMAND_TYPE, 0, NO_PATH, [](Session& s, Argument a) { return s.responseType(a); }},
        {DefineFtp::COMMAND_LIST, DATA, LISTS_BEHIND_OPTIONS, [](Session& s, Argument a) { return s.responseList(a); }},
        {DefineFtp::COMMAND_PWD, LOGIN, NO_PATH, [](Session& s, Argument) { return s.responsePwd(); }},
        {DefineFtp::COMMAND_XPWD, LOGIN | OLD_NAME, NO_PATH, [](Session& s, Argument) { return s.responseXpwd(); }},
        {DefineFtp::COMMAND_CWD, LOGIN, ENTERS, [](Session& s, Argument a) { return s.responseCwd(a); }},
        {DefineFtp::COMMAND_XCWD, LOGIN | OLD_NAME, ENTERS, [](Session& s, Argument a) { return s.responseXcwd(a); }},
        {DefineFtp::COMMAND_MKD, NEW_NAME, MAKES_FOLDER, [](Session& s, Argument a) { return s.responseMkd(a, ""); }},
        {DefineFtp::COMMAND_XMKD, NEW_NAME | OLD_NAME, MAKES_FOLDER,
         [](Session& s, Argument a) { return s.responseXmkd(a, ""); }},
        {DefineFtp::COMMAND_DELE, LOGIN, REMOVES, [](Session& s, Argument a) { return s.responseDele(a, ""); }},
        {DefineFtp::COMMAND_STOR, UPLOAD, STORES, [](Session& s, Argument a) { return s.responseStor(a); }},
        {DefineFtp::COMMAND_RETR, DATA, DOWNLOADS, [](Session& s, Argument a) { return s.responseRetr(a); }},
        {DefineFtp::COMMAND_CDUP, LOGIN, ENTERS_PARENT, [](Session& s, Argument) { return s.responseCdup(); }},
        {DefineFtp::COMMAND_RMD, LOGIN, REMOVES_FOLDER, [](Session& s, Argument a) { return s.responseRmd(a); }},
        {DefineFtp::COMMAND_XRMD, LOGIN | OLD_NAME, REMOVES_FOLDER,
         [](Session& s, Argument a) { return s.responseXrmd(a); }},
        {DefineFtp::COMMAND_RNFR, LOGIN, RENAMES_FROM, [](Session& s, Argument a) { return s.responseRnfr(a); }},
        {DefineFtp::COMMAND_RNTO, NEW_NAME, RENAMES_TO,
         [](Session& s, Argument a) { return s.responseRnto(s.renameFrom, a); }},
        {DefineFtp::COMMAND_APPE, UPLOAD, APPENDS, [](Session& s, Argument a) { return s.responseAppe(a); }, nullptr,
         &storage::Capabilities::append},
        {DefineFtp::COMMAND_SYST, 0, NO_PATH, [](Session& s, Argument) { return s.responseSyst(); }},
        {DefineFtp::COMMAND_NOOP, LOGIN, NO_PATH, [](Session& s, Argument) { return s.responseNoop(); }},
        {DefineFtp::COMMAND_HELP, 0, NO_PATH, [](Session& s, Argument) { return s.responseHelp(); }},
        {DefineFtp::COMMAND_NLST, DATA, NAMES_BEHIND_OPTIONS,
         [](Session& s, Argument a) {
             std::string path;
             std::string option;
             splitNlstArgument(a, path, option);
             return s.responseNlst(path, option);
         }},
        {DefineFtp::COMMAND_PORT, CHOICE, NO_PATH,
         [](Session& s, Argument a) {
             std::string host;
             int port = -1;
             if (!parsePortArgument(a, host, port)) {
                 host.clear();
                 port = -1;
             }
             return s.responsePort(host, port);
         }},
        {DefineFtp::COMMAND_SIZE, LOGIN, SIZES, [](Session& s, Argument a) { return s.responseSize(a); },
         [](const Session&) { return DefineFtp::COMMAND_SIZE; }},
        {DefineFtp::COMMAND_MDTM, LOGIN, LISTS, [](Session& s, Argument a) { return s.responseMdtm(a); },
         [](const Session&) { return DefineFtp::COMMAND_MDTM; }},
        {DefineFtp::COMMAND_MFMT, LOGIN, SETS_TIME, [](Session& s, Argument a) { return s.responseMfmt(a); },
         [](const Session&) { return DefineFtp::COMMAND_MFMT; }, &storage::Capabilities::times},
        // REST serves every storage's downloads; FEAT names it where the
        // storage can go on with an upload from an offset too (STOR after
        // REST is refused otherwise, before anything is sent).
        {DefineFtp::COMMAND_REST, LOGIN, NO_PATH, [](Session& s, Argument a) { return s.responseRest(a); },
         [](const Session&) { return DefineFtp::FEATURE_REST; }, nullptr, &storage::Capabilities::resume},
        {DefineFtp::COMMAND_FEAT, 0, NO_PATH, [](Session& s, Argument) { return s.responseFeat(); }},
        {DefineFtp::COMMAND_MLSD, DATA, LISTS, [](Session& s, Argument a) { return s.responseMlsd(a); }},
        // MLST's line names the facts, the chosen ones marked.
        {DefineFtp::COMMAND_MLST, LOGIN, LISTS, [](Session& s, Argument a) { return s.responseMlst(a); },
         [](const Session& s) { return s.describeMlstFacts(); }},
        {DefineFtp::COMMAND_EPSV, LOGIN, NO_PATH, [](Session& s, Argument a) { return s.responseEpsv(a); },
         [](const Session&) { return DefineFtp::COMMAND_EPSV; }},
        {DefineFtp::COMMAND_EPRT, CHOICE, NO_PATH, [](Session& s, Argument a) { return s.responseEprt(a); },
         [](const Session&) { return DefineFtp::COMMAND_EPRT; }},
        // OPTS UTF8 switches the names' encoding (RFC 2640).
        {DefineFtp::COMMAND_OPTS, 0, NO_PATH, [](Session& s, Argument a) { return s.responseOpts(a); },
         [](const Session&) { return DefineFtp::FEATURE_UTF8; }},
        {DefineFtp::COMMAND_AUTH, TLS, NO_PATH, [](Session& s, Argument a) { return s.responseAuth(a); },
         [](const Session&) { return DefineFtp::FEATURE_AUTH; }},
        {DefineFtp::COMMAND_PBSZ, TLS, NO_PATH, [](Session& s, Argument a) { return s.responsePbsz(a); },
         [](const Session&) { return DefineFtp::COMMAND_PBSZ; }},
        {DefineFtp::COMMAND_PROT, TLS, NO_PATH, [](Session& s, Argument a) { return s.responseProt(a); },
         [](const Session&) { return DefineFtp::COMMAND_PROT; }},
        {DefineFtp::COMMAND_MODE, 0, NO_PATH, [](Session& s, Argument a) { return s.responseMode(a); }},
        {DefineFtp::COMMAND_STRU, 0, NO_PATH, [](Session& s, Argument a) { return s.responseStru(a); }},
        // An abort outside a transfer has nothing to abort, and says so.
        {DefineFtp::COMMAND_ABOR, 0, NO_PATH, [](Session& s, Argument) { return s.responseAbor(); }},
        {DefineFtp::COMMAND_STAT, LOGIN, STATUS_OF, [](Session& s, Argument a) { return s.responseStat(a); }},
        {DefineFtp::COMMAND_ALLO, LOGIN, NO_PATH, [](Session& s, Argument a) { return s.responseAllo(a); }},
        // A step of the login: asked for before one as well.
        {DefineFtp::COMMAND_ACCT, 0, NO_PATH, [](Session& s, Argument a) { return s.responseAcct(a); }},
    };
    return table;
}

const ServerFtpCommand* ServerFtpThread::findCommand(const std::string& word) {
    // The table's rows by word, the first of a word as a walk finds it,
    // made once: every line looks its word up.
    static const std::unordered_map<std::string_view, const ServerFtpCommand*> rows = [] {
        std::unordered_map<std::string_view, const ServerFtpCommand*> made;
        for (const ServerFtpCommand& row : commandTable()) made.emplace(row.word, &row);
        return made;
    }();
    const auto found = rows.find(word);
    if (found != rows.end()) return found->second;
    // A client's abort may come behind Telnet's interrupt and "Synch"
    // (urgent data kept in line): the word is still ABOR once they are
    // dropped. A word that merely holds ABOR (XABORT) is no abort.
    if (!isAbortWord(word)) return nullptr;
    const auto abort = rows.find(DefineFtp::COMMAND_ABOR);
    return abort != rows.end() ? abort->second : nullptr;
}

bool ServerFtpThread::serves(const ServerFtpCommand& row) const {
    return (row.needs & ServerFtpCommand::NEEDS_TLS_OFFERED) == 0 || tls.isOffered();
}

bool ServerFtpThread::storageCan(const ServerFtpCommand& row) const {
    return row.storageNeed == nullptr || files_.storage().capabilities().*row.storageNeed;
}

bool ServerFtpThread::storageCanAt(const ServerFtpCommand& row, const std::string& argument) const {
    if (row.storageNeed == nullptr) return true;
    // MFMT's path follows the time and its blank; APPE's is the argument.
    std::string path = argument;
    if (row.path == ServerFtpCommand::PathUse::SETS_TIME) {
        const std::size_t blank = argument.find(' ');
        path = blank == std::string::npos ? std::string() : argument.substr(blank + 1);
    }
    std::string held;
    return files_.storage().capabilitiesAt(storagePath(path, held)).*row.storageNeed;
}

bool ServerFtpThread::storageOffers(const ServerFtpCommand& row) const {
    return storageCan(row) && (row.featureNeed == nullptr || files_.storage().capabilities().*row.featureNeed);
}

int ServerFtpThread::newNameProblem(const std::string& argument) const {
    if (holdsControlByte(argument, isUtf8Names())) return NAME_HOLDS_CONTROL_BYTE;
    // A Shift_JIS name without a UTF-8 form has no form on disk either.
    std::string held;
    const std::string& named = storagePath(argument, held);
    if (named.empty() && !argument.empty()) return storage::Storage::NAME_NOT_IN_ENCODING;
    return files_.storage().checkNewName(named);
}

bool ServerFtpThread::dispatch(const std::string& command, const std::string& argument) {
    using enum ServerFtpCommand::Need;
    // What the waits of the last command saw is not this one's.
    controlWatch.forget();
    const ServerFtpCommand* row = findCommand(command);
    // An RNFR holds only for the command right after it (RFC 959 4.1.3): any
    // other one, answered or refused, forgets it.
    if (row == nullptr || row->word != DefineFtp::COMMAND_RNTO) renameFrom.clear();
    if (row == nullptr || !serves(*row)) {
        responseUnknown(command, argument);
        return true;
    }
    const unsigned needs = row->needs;
    if ((needs & LOGIN_NEEDS_TLS) != 0 && tls.refusesLogin(isControlSecured())) {
        processTlsRefused(command, DefineFtp::CODE_530);
        reply(DefineFtp::CODE_530, LOGIN_NEEDS_TLS_TEXT);
    } else if ((needs & NEEDS_LOGIN) != 0 && !loggedIn) {
        reply(DefineFtp::CODE_530, standardText(DefineFtp::CODE_530));
    } else if ((needs & DATA_NEEDS_TLS) != 0 && tls.refusesData()) {
        processTlsRefused(command, DefineFtp::CODE_521);
        reply(DefineFtp::CODE_521, standardText(DefineFtp::CODE_521));
    } else if ((needs & NOT_AFTER_EPSV_ALL) != 0 && dataChoice.epsvAllOnly) {
        reply(DefineFtp::CODE_503, EPSV_ONLY_TEXT);
    } else if (!storageCan(*row) || !storageCanAt(*row, argument)) {
        // The account's storage cannot do it at all: said before anything
        // is asked, made or sent, and a data connection offered for it goes.
        // APPE is the one row that needs more than the ordinary.
        if ((needs & DATA_NEEDS_TLS) != 0) closeDataSocket(false);
        reply(DefineFtp::CODE_502, DefineFtp::TEXT_STORAGE_NO_APPEND);
    } else if ((needs & NAMES_AN_ENTRY) != 0 && newNameProblem(argument) != storage::Storage::NAME_STORABLE) {
        // Refused before anything is made or any 150, with its cause.
        // Nothing to transfer: a data connection offered for it goes too.
        processNameRefused(command, argument, newNameProblem(argument));
        closeDataSocket(false);
        reply(DefineFtp::CODE_553, standardText(DefineFtp::CODE_553));
    } else if (row->path != ServerFtpCommand::PathUse::NO_PATH && !pathPermitted(row->path, command, argument)) {
        // Refused by the account's policy: recorded and answered there.
    } else {
        row->handle(*this, argument);
    }
    return (needs & ENDS_SESSION) == 0 && !endsAfterReply;
}

}  // namespace orva3::net
