/*
 * Supplies the fixed wording of an FTP server: reply texts looked up by code, command words, FEAT
 * lines and the texts of longer replies. The reply texts sit in two file-local maps, which
 * initialize fills and callers read through const references or getResponseMessage. The
 * initializer object stands below the maps and above the strings, so the maps are built before it
 * and the strings after it. Texts with placeholders leave here unfilled.
 */
#include "orva3/define/DefineFtp.h"

#include "orva3/define/InitOrder.h"
#include "orva3/define/StaticInitializer.h"

namespace orva3::define {

namespace {

// Both maps start empty and get their rows in initialize. They must be defined above the
// initializer object, since objects of one unit with the same order value are built from top to
// bottom.
std::map<int, std::string> replyTexts ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP);
std::map<int, std::string> extensionTexts ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP);

}  // namespace

// A reference to a static is bound before any code runs; callers get read
// access only.
const std::map<int, std::string>& DefineFtp::responseMessages = replyTexts;
const std::map<int, std::string>& DefineFtp::extensionMessages = extensionTexts;

// Replaces the rows of both maps, so a second call leaves the same contents. The old rows are
// destroyed on the way: an iterator or a reference to a text taken before the call is dangling
// after it. No lock is taken, so it must not run while another thread reads the maps.
void DefineFtp::initialize()
{
    replyTexts.clear();
    // The placeholders fix the number, order and type of the printf arguments: 150 takes two
    // strings and an int, 227 takes six ints, namely four address bytes and the port as high and
    // low byte, so port 50000 goes in as 195,80 (195 * 256 + 80).
    replyTexts = {
        {110, "Restart marker reply."},
        {120, "Service ready in %d minutes."},
        {125, "Data connection already open; transfer starting."},
        {150, "Opening %s mode data connection for %s (%d bytes)."},
        {200, "Command okay."},
        {202, "Command not implemented, superfluous at this site."},
        {211, "System status, or system help reply."},
        {212, "Directory status."},
        {213, "File status."},
        {214, "Help message."},
        {215, "%s."},
        {220, "Service ready for new user."},
        {221, "Service closing control connection."},
        {225, "Data connection open; no transfer in progress."},
        {226, "Transfer complete."},
        {227, "Entering Passive Mode (%d,%d,%d,%d,%d,%d)."},
        {230, "User logged in, proceed."},
        {250, "Requested file action okay, completed."},
        {256, "\"%s\" is current directory."},
        {257, "%s created."},
        {331, "User name okay, need password."},
        {332, "Need account for login."},
        {350, "Requested file action pending further information."},
        {421, "Service not available, closing control connection."},
        {425, "Can't open data connection."},
        {426, "Connection closed; transfer aborted."},
        {450, "Requested file action not taken."},
        {451, "Requested action aborted. Local error in processing."},
        {452, "Requested action not taken."},
        {500, "Syntax error, command unrecognized."},
        {501, "Syntax error in parameters or arguments."},
        {502, "Command not implemented."},
        {503, "Bad sequence of commands."},
        {504, "Command not implemented for that parameter."},
        {530, "Not logged in."},
        {532, "Need account for storing files."},
        {550, "Requested action not taken."},
        {551, "Requested action aborted. Page type unknown."},
        {552, "Requested file action aborted."},
        {553, "Requested action not taken."},
    };
    extensionTexts.clear();
    // None of these codes occurs in the table above, so the order of the two searches in
    // getResponseMessage does not change its result. 229 takes the port alone, as one int: port
    // 50000 gives (|||50000|).
    extensionTexts = {
        {229, "Entering Extended Passive Mode (|||%d|)"},
        {234, "AUTH command ok; starting TLS connection."},
        {431, "Need some unavailable resource to process security."},
        {521, "Data connection refused: this server requires PROT P."},
        {522, "Network protocol not supported, use (1)"},
        {536, "Requested PROT level not supported by mechanism."},
        {554, "Requested action not taken: invalid REST parameter."},
    };
}

// Looks in the reply table first and in the extension table second: 226 is found at once, 229 only
// on the second search, and 999 in neither. The text comes back as stored, so for 227 the caller
// gets the pattern with its six %d.
std::string DefineFtp::getResponseMessage(int code)
{
    // find, not operator[]: a missing code must not add a row.
    auto found = replyTexts.find(code);
    if (found != replyTexts.end()) {
        return found->second;
    }
    found = extensionTexts.find(code);
    // The iterator now belongs to extensionTexts and must be compared with that map's end;
    // iterators of two different maps may not be compared.
    if (found != extensionTexts.end()) {
        return found->second;
    }
    // No row holds an empty text, so an empty result means that the code is unknown.
    return std::string();
}

// Runs initialize during static construction. The strings below are not built yet at that moment,
// so initialize must not read them; it gets by with literals and the two maps.
static StaticInitializer<DefineFtp> initializer ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP);

// Command words are stored in upper case. FTP accepts them in any case, so a word from a client
// has to be brought to upper case before an exact comparison.
const std::string DefineFtp::COMMAND_USER ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "USER";
const std::string DefineFtp::COMMAND_PASS ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "PASS";
const std::string DefineFtp::COMMAND_QUIT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "QUIT";
const std::string DefineFtp::COMMAND_CWD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "CWD";
const std::string DefineFtp::COMMAND_PASV ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "PASV";
const std::string DefineFtp::COMMAND_PORT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "PORT";
const std::string DefineFtp::COMMAND_LIST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "LIST";
const std::string DefineFtp::COMMAND_STOR ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "STOR";
const std::string DefineFtp::COMMAND_APPE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "APPE";
const std::string DefineFtp::COMMAND_RETR ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "RETR";
const std::string DefineFtp::COMMAND_STOU ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "STOU";
const std::string DefineFtp::COMMAND_PWD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "PWD";
const std::string DefineFtp::COMMAND_TYPE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "TYPE";
const std::string DefineFtp::COMMAND_DELE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "DELE";
// RNFR names the old path, and RNTO, which must follow it, the new one.
const std::string DefineFtp::COMMAND_RNFR ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "RNFR";
const std::string DefineFtp::COMMAND_RNTO ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "RNTO";
const std::string DefineFtp::COMMAND_MKD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "MKD";
const std::string DefineFtp::COMMAND_RMD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "RMD";
const std::string DefineFtp::COMMAND_SYST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "SYST";
const std::string DefineFtp::COMMAND_HELP ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "HELP";
const std::string DefineFtp::COMMAND_NOOP ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "NOOP";
const std::string DefineFtp::COMMAND_SITE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "SITE";
const std::string DefineFtp::COMMAND_CDUP ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "CDUP";
const std::string DefineFtp::COMMAND_NLST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "NLST";
// The X forms are older spellings of PWD, CWD, MKD and RMD; each is a separate text, so a
// comparison with COMMAND_PWD does not catch XPWD.
const std::string DefineFtp::COMMAND_XPWD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "XPWD";
const std::string DefineFtp::COMMAND_XCWD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "XCWD";
const std::string DefineFtp::COMMAND_XMKD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "XMKD";
const std::string DefineFtp::COMMAND_XRMD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "XRMD";
const std::string DefineFtp::COMMAND_STAT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "STAT";
const std::string DefineFtp::COMMAND_SIZE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "SIZE";
const std::string DefineFtp::COMMAND_MDTM ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "MDTM";
const std::string DefineFtp::COMMAND_MFMT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "MFMT";
const std::string DefineFtp::COMMAND_MLSD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "MLSD";
const std::string DefineFtp::COMMAND_MLST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "MLST";
const std::string DefineFtp::COMMAND_FEAT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "FEAT";
const std::string DefineFtp::COMMAND_AUTH ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "AUTH";
const std::string DefineFtp::COMMAND_REST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "REST";
const std::string DefineFtp::COMMAND_EPSV ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "EPSV";
const std::string DefineFtp::COMMAND_EPRT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "EPRT";
const std::string DefineFtp::COMMAND_OPTS ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "OPTS";
// In a TLS session PBSZ has to precede PROT.
const std::string DefineFtp::COMMAND_PBSZ ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "PBSZ";
const std::string DefineFtp::COMMAND_PROT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "PROT";
const std::string DefineFtp::COMMAND_ABOR ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "ABOR";
const std::string DefineFtp::COMMAND_MODE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "MODE";
const std::string DefineFtp::COMMAND_STRU ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "STRU";
const std::string DefineFtp::COMMAND_ALLO ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "ALLO";
const std::string DefineFtp::COMMAND_ACCT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "ACCT";

// Feature lines are read by client programs, so their wording is protocol: REST STREAM announces
// restart in stream mode, which the bare command word would not say.
const std::string DefineFtp::FEATURE_REST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "REST STREAM";
const std::string DefineFtp::FEATURE_UTF8 ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "UTF8";
const std::string DefineFtp::FEATURE_AUTH ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "AUTH TLS";

// Put into the pattern of reply 215, "%s.", it reads "UNIX Type: L8."
const std::string DefineFtp::TEXT_SYSTEM_TYPE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "UNIX Type: L8";
const std::string DefineFtp::TEXT_HELP_FIRST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "The following commands are recognized.";
const std::string DefineFtp::TEXT_STATUS_FIRST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "Status of this session:";
const std::string DefineFtp::TEXT_STATUS_CONNECTED ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "Connected from %s, port %d";
const std::string DefineFtp::TEXT_STATUS_USER ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "Logged in as %s";
const std::string DefineFtp::TEXT_STATUS_NO_USER ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "Not logged in";
const std::string DefineFtp::TEXT_STATUS_TYPE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "TYPE: %s";
const std::string DefineFtp::TEXT_STATUS_MODE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "MODE: Stream; STRUcture: File";
// The passive, active and no-data lines describe alternatives and differ in their arguments: one
// int, then a string and an int, then none.
const std::string DefineFtp::TEXT_STATUS_PASSIVE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "Data connection: passive, listening on port %d";
const std::string DefineFtp::TEXT_STATUS_ACTIVE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "Data connection: active, to %s, port %d";
const std::string DefineFtp::TEXT_STATUS_NO_DATA ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "Data connection: none chosen (PASV, EPSV, PORT or EPRT)";
const std::string DefineFtp::TEXT_STATUS_EPSV_ALL ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "EPSV ALL: only EPSV opens data connections";
const std::string DefineFtp::TEXT_STATUS_TLS_PROTECTED ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "TLS: control connection secured (%s), data protected (PROT P)";
const std::string DefineFtp::TEXT_STATUS_TLS_CLEAR_DATA ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "TLS: control connection secured (%s), data in clear";
const std::string DefineFtp::TEXT_STATUS_TLS_OFFERED ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "TLS: offered (AUTH TLS), not in use";
const std::string DefineFtp::TEXT_STATUS_NO_TLS ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "TLS: not offered";
const std::string DefineFtp::TEXT_STATUS_LAST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "End of status.";
const std::string DefineFtp::TEXT_PATH_STATUS_FIRST ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) = "Status of %s:";
// This text and the three after it open with the standard wording of their code and put the reason
// after a colon: here that of 504, then 502, 550 and 451. A change to a row of the reply table
// does not reach them.
const std::string DefineFtp::TEXT_STORAGE_NO_RESUME ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "Command not implemented for that parameter: this account's storage cannot resume an upload.";
const std::string DefineFtp::TEXT_STORAGE_NO_APPEND ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "Command not implemented: this account's storage cannot append to a file.";
const std::string DefineFtp::TEXT_STORAGE_NO_FOLDER_RENAME ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "Requested action not taken: this account's storage cannot rename a folder.";
const std::string DefineFtp::TEXT_STORE_UNAVAILABLE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FTP) =
    "Requested action aborted. Local error in processing: the store cannot be reached.";

}  // namespace orva3::define
