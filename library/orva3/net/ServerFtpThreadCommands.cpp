// The command table: every command word the session serves, what it needs
// before its handler runs, and the handler. A need is a property of the row
// ("unknown unless TLS is offered", "refused after EPSV ALL"), checked here
// in one place in the order of the Need values; the handlers do the rest.
// A word not in the table gets responseUnknown, as does a TLS command while
// no TLS is offered.
#include "orva3/net/ServerFtpThread.h"

#include <vector>

#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

const char* const LOGIN_NEEDS_TLS_TEXT = "Login refused: this server requires TLS (use AUTH TLS first).";
const char* const EPSV_ONLY_TEXT = "Only EPSV is accepted after EPSV ALL.";

}  // namespace

// Looks for an exact match first, byte for byte, so the word must come in the case the DefineFtp
// constants use. Only when no row matches is the word searched for an abort inside it. The row
// returned belongs to the static table and is not the caller's to free.
const ServerFtpCommand* ServerFtpThread::findCommand(const std::string& word) {
    using Session = ServerFtpThread;
    using Command = ServerFtpCommand;
    using enum ServerFtpCommand::Need;
    using Argument = const std::string&;
    constexpr unsigned LOGIN = NEEDS_LOGIN;
    constexpr unsigned DATA = NEEDS_LOGIN | DATA_NEEDS_TLS;
    constexpr unsigned NEW_NAME = NEEDS_LOGIN | NAMES_AN_ENTRY;
    // STOR and APPE carry three needs: 4 (login) + 8 (TLS for data) + 32 (new name) = 44. dispatch
    // tests each bit by itself.
    constexpr unsigned UPLOAD = DATA | NAMES_AN_ENTRY;
    // For PASV, PORT and EPRT. EPSV has plain LOGIN instead, because it must stay usable after
    // EPSV ALL.
    constexpr unsigned CHOICE = NEEDS_LOGIN | NOT_AFTER_EPSV_ALL;
    constexpr unsigned TLS = NEEDS_TLS_OFFERED;
    // Built on the first call, which the language guards against concurrent callers, and const
    // from then on, so row pointers stay valid between calls. A row holds its word by reference:
    // the constant must be a std::string that outlives the table, since a literal would bind to a
    // temporary that is soon gone. The lambdas capture nothing, which lets them become plain
    // function pointers.
    static const std::vector<Command> table = {
        {DefineFtp::COMMAND_USER, LOGIN_NEEDS_TLS, [](Session& s, Argument a) { return s.responseUser(a); }},
        {DefineFtp::COMMAND_PASS, LOGIN_NEEDS_TLS, [](Session& s, Argument a) { return s.responsePass(s.user, a); }},
        {DefineFtp::COMMAND_QUIT, ENDS_SESSION, [](Session& s, Argument) { return s.responseQuit(); }},
        {DefineFtp::COMMAND_PASV, CHOICE, [](Session& s, Argument) { return s.responsePasv(); }},
        {DefineFtp::COMMAND_TYPE, 0, [](Session& s, Argument a) { return s.responseType(a); }},
        {DefineFtp::COMMAND_LIST, DATA, [](Session& s, Argument a) { return s.responseList(a); }},
        {DefineFtp::COMMAND_PWD, LOGIN, [](Session& s, Argument) { return s.responsePwd(); }},
        {DefineFtp::COMMAND_XPWD, LOGIN, [](Session& s, Argument) { return s.responseXpwd(); }},
        {DefineFtp::COMMAND_CWD, LOGIN, [](Session& s, Argument a) { return s.responseCwd(a); }},
        {DefineFtp::COMMAND_XCWD, LOGIN, [](Session& s, Argument a) { return s.responseXcwd(a); }},
        {DefineFtp::COMMAND_MKD, NEW_NAME, [](Session& s, Argument a) { return s.responseMkd(a, ""); }},
        {DefineFtp::COMMAND_XMKD, NEW_NAME, [](Session& s, Argument a) { return s.responseXmkd(a, ""); }},
        {DefineFtp::COMMAND_DELE, LOGIN, [](Session& s, Argument a) { return s.responseDele(a, ""); }},
        {DefineFtp::COMMAND_STOR, UPLOAD, [](Session& s, Argument a) { return s.responseStor(a); }},
        {DefineFtp::COMMAND_RETR, DATA, [](Session& s, Argument a) { return s.responseRetr(a); }},
        {DefineFtp::COMMAND_CDUP, LOGIN, [](Session& s, Argument) { return s.responseCdup(); }},
        {DefineFtp::COMMAND_RMD, LOGIN, [](Session& s, Argument a) { return s.responseRmd(a); }},
        {DefineFtp::COMMAND_XRMD, LOGIN, [](Session& s, Argument a) { return s.responseXrmd(a); }},
        {DefineFtp::COMMAND_RNFR, LOGIN, [](Session& s, Argument a) { return s.responseRnfr(a); }},
        {DefineFtp::COMMAND_RNTO, NEW_NAME, [](Session& s, Argument a) { return s.responseRnto(s.renameFrom, a); }},
        {DefineFtp::COMMAND_APPE, UPLOAD, [](Session& s, Argument a) { return s.responseAppe(a); }},
        {DefineFtp::COMMAND_SYST, 0, [](Session& s, Argument) { return s.responseSyst(); }},
        {DefineFtp::COMMAND_NOOP, LOGIN, [](Session& s, Argument) { return s.responseNoop(); }},
        {DefineFtp::COMMAND_HELP, 0, [](Session& s, Argument) { return s.responseHelp(); }},
        {DefineFtp::COMMAND_NLST, DATA,
         [](Session& s, Argument a) {
             std::string path;
             std::string option;
             splitNlstArgument(a, path, option);
             return s.responseNlst(path, option);
         }},
        {DefineFtp::COMMAND_PORT, CHOICE,
         [](Session& s, Argument a) {
             std::string host;
             int port = -1;
             // Whatever a failed parse left in host and port is dropped. The empty host then fails
             // the address check in useActiveAddress, so an unreadable argument gets the same 501
             // as a forbidden address and no half-read one is used.
             if (!parsePortArgument(a, host, port)) {
                 host.clear();
                 port = -1;
             }
             return s.responsePort(host, port);
         }},
        {DefineFtp::COMMAND_SIZE, LOGIN, [](Session& s, Argument a) { return s.responseSize(a); }},
        {DefineFtp::COMMAND_MDTM, LOGIN, [](Session& s, Argument a) { return s.responseMdtm(a); }},
        {DefineFtp::COMMAND_REST, LOGIN, [](Session& s, Argument a) { return s.responseRest(a); }},
        {DefineFtp::COMMAND_FEAT, 0, [](Session& s, Argument) { return s.responseFeat(); }},
        {DefineFtp::COMMAND_MLSD, DATA, [](Session& s, Argument a) { return s.responseMlsd(a); }},
        {DefineFtp::COMMAND_MLST, LOGIN, [](Session& s, Argument a) { return s.responseMlst(a); }},
        {DefineFtp::COMMAND_EPSV, LOGIN, [](Session& s, Argument a) { return s.responseEpsv(a); }},
        {DefineFtp::COMMAND_EPRT, CHOICE, [](Session& s, Argument a) { return s.responseEprt(a); }},
        {DefineFtp::COMMAND_OPTS, 0, [](Session& s, Argument a) { return s.responseOpts(a); }},
        {DefineFtp::COMMAND_AUTH, TLS, [](Session& s, Argument a) { return s.responseAuth(a); }},
        {DefineFtp::COMMAND_PBSZ, TLS, [](Session& s, Argument a) { return s.responsePbsz(a); }},
        {DefineFtp::COMMAND_PROT, TLS, [](Session& s, Argument a) { return s.responseProt(a); }},
        {DefineFtp::COMMAND_MODE, 0, [](Session& s, Argument a) { return s.responseMode(a); }},
        {DefineFtp::COMMAND_STRU, 0, [](Session& s, Argument a) { return s.responseStru(a); }},
        // An abort outside a transfer has nothing to abort, and says so.
        {DefineFtp::COMMAND_ABOR, 0, [](Session& s, Argument) { return s.responseAbor(); }},
    };
    // Remembered in passing for the search after the loop. That search is reached only when the
    // loop has seen every row, so the ABOR row has been found by then.
    const Command* abort = nullptr;
    for (const Command& row : table) {
        if (row.word == word) return &row;
        if (row.word == DefineFtp::COMMAND_ABOR) abort = &row;
    }
    // A client's abort may come behind Telnet's interrupt bytes, or with its
    // last byte taken out as urgent data: any word that holds it is one.
    if (UtilityString::find(word, DefineFtp::COMMAND_ABOR) >= 0) return abort;
    return nullptr;
}

// The control byte test comes first and depends on whether the session's names are UTF-8; the file
// system judges only names that pass it. NAME_STORABLE is the one result that dispatch lets
// through to a handler.
int ServerFtpThread::newNameProblem(const std::string& argument) const {
    if (holdsControlByte(argument, isUtf8Names())) return file::FileSystemRoot::NAME_HOLDS_CONTROL_BYTE;
    return fileSystem.checkNewName(argument);
}

// Answers one command and returns whether the session goes on. The chain stops at the first need
// not met, so a refused command gets one refusal and its handler never runs: STOR before a login
// gets 530, and its name is not even looked at. An unknown word leaves the session going.
bool ServerFtpThread::dispatch(const std::string& command, const std::string& argument) {
    using enum ServerFtpCommand::Need;
    // May be null, so the test below checks that before it reads the needs.
    const ServerFtpCommand* row = findCommand(command);
    if (row == nullptr || ((row->needs & NEEDS_TLS_OFFERED) != 0 && !tls.isOffered())) {
        responseUnknown(command, argument);
        return true;
    }
    const unsigned needs = row->needs;
    // USER and PASS carry this need but not NEEDS_LOGIN, which would make a login impossible. The
    // test looks at the control connection as it is now, so the same command passes once that is
    // secured.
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
    } else if ((needs & NAMES_AN_ENTRY) != 0 && newNameProblem(argument) != file::FileSystemRoot::NAME_STORABLE) {
        // Refused before anything is made or any 150, with its cause.
        // Nothing to transfer: a data connection offered for it goes too.
        processNameRefused(command, argument, newNameProblem(argument));
        // Without draining: no transfer took place, so there is no reason to wait up to
        // clientWaitLimit for the client's close. It does nothing when no data socket is held, as
        // may be the case for MKD or RNTO.
        closeDataSocket(false);
        reply(DefineFtp::CODE_553, standardText(DefineFtp::CODE_553));
    } else {
        // The handler's result is not used; whether the session goes on is decided by the row
        // alone.
        row->handle(*this, argument);
    }
    // False for QUIT, the one row with this bit. It is read from the row and not from the outcome:
    // a row that joined it with another need would end the session even when the command was
    // refused.
    return (needs & ENDS_SESSION) == 0;
}

}  // namespace orva3::net
