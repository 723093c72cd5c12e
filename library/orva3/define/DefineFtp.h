#pragma once

#include <map>
#include <string>

namespace orva3::define {

// The FTP vocabulary: command names, the standard reply texts by code,
// data-connection modes, transfer types and the default port.
class DefineFtp {
public:
    DefineFtp() = delete;

    static const std::string COMMAND_USER;
    static const std::string COMMAND_PASS;
    static const std::string COMMAND_QUIT;
    static const std::string COMMAND_CWD;
    static const std::string COMMAND_PASV;
    static const std::string COMMAND_PORT;
    static const std::string COMMAND_LIST;
    static const std::string COMMAND_STOR;
    static const std::string COMMAND_APPE;
    static const std::string COMMAND_RETR;
    static const std::string COMMAND_STOU;
    static const std::string COMMAND_PWD;
    static const std::string COMMAND_TYPE;
    static const std::string COMMAND_DELE;
    static const std::string COMMAND_RNFR;
    static const std::string COMMAND_RNTO;
    static const std::string COMMAND_MKD;
    static const std::string COMMAND_RMD;
    static const std::string COMMAND_SYST;
    static const std::string COMMAND_HELP;
    static const std::string COMMAND_NOOP;
    static const std::string COMMAND_SITE;
    static const std::string COMMAND_CDUP;
    static const std::string COMMAND_NLST;
    static const std::string COMMAND_XPWD;
    static const std::string COMMAND_XCWD;
    static const std::string COMMAND_XMKD;
    static const std::string COMMAND_XRMD;
    static const std::string COMMAND_STAT;
    static const std::string COMMAND_SIZE;
    static const std::string COMMAND_MDTM;
    static const std::string COMMAND_MFMT;
    static const std::string COMMAND_MLSD;
    static const std::string COMMAND_MLST;
    static const std::string COMMAND_FEAT;
    static const std::string COMMAND_AUTH;
    // Served beyond the table above: restart, extended data connections,
    // the options of MLST, the TLS protection commands, the transfer mode
    // and structure.
    static const std::string COMMAND_REST;
    static const std::string COMMAND_EPSV;
    static const std::string COMMAND_EPRT;
    static const std::string COMMAND_OPTS;
    static const std::string COMMAND_PBSZ;
    static const std::string COMMAND_PROT;
    static const std::string COMMAND_ABOR;
    static const std::string COMMAND_MODE;
    static const std::string COMMAND_STRU;
    static const std::string COMMAND_ALLO;
    static const std::string COMMAND_ACCT;

    // FEAT's lines (RFC 2389) that are not a command word alone.
    static const std::string FEATURE_REST;
    static const std::string FEATURE_UTF8;
    static const std::string FEATURE_AUTH;

    // Reply texts beyond the code's standard text. SYST's system type,
    // which clients read to choose their listing parser (RFC 959 and the
    // system names of the assigned numbers).
    static const std::string TEXT_SYSTEM_TYPE;
    // HELP's first line (its last is 214's standard text).
    static const std::string TEXT_HELP_FIRST;
    // STAT without an argument (211): the first line, one line each of the
    // session's status (printf patterns where a value goes in), the last.
    static const std::string TEXT_STATUS_FIRST;
    static const std::string TEXT_STATUS_CONNECTED;      // "%s" address, "%d" port
    static const std::string TEXT_STATUS_USER;           // "%s" user
    static const std::string TEXT_STATUS_NO_USER;
    static const std::string TEXT_STATUS_TYPE;           // "%s" ASCII or BINARY
    static const std::string TEXT_STATUS_MODE;
    static const std::string TEXT_STATUS_PASSIVE;        // "%d" listening port
    static const std::string TEXT_STATUS_ACTIVE;         // "%s" address, "%d" port
    static const std::string TEXT_STATUS_NO_DATA;
    static const std::string TEXT_STATUS_EPSV_ALL;
    static const std::string TEXT_STATUS_TLS_PROTECTED;  // "%s" protocol
    static const std::string TEXT_STATUS_TLS_CLEAR_DATA; // "%s" protocol
    static const std::string TEXT_STATUS_TLS_OFFERED;
    static const std::string TEXT_STATUS_NO_TLS;
    static const std::string TEXT_STATUS_LAST;
    // STAT with a path (213): "%s" the path as the client gave it.
    static const std::string TEXT_PATH_STATUS_FIRST;
    // What the account's storage cannot do at all (its capabilities),
    // refused before anything is done: STOR after REST (504), APPE (502),
    // RNFR of a folder (550).
    static const std::string TEXT_STORAGE_NO_RESUME;
    static const std::string TEXT_STORAGE_NO_APPEND;
    static const std::string TEXT_STORAGE_NO_FOLDER_RENAME;
    // An upload whose room in the account's quota could not be asked of
    // the site's store (451): the store away, not the quota full.
    static const std::string TEXT_STORE_UNAVAILABLE;

    static constexpr int CODE_110 = 110;
    static constexpr int CODE_120 = 120;
    static constexpr int CODE_125 = 125;
    static constexpr int CODE_150 = 150;
    static constexpr int CODE_200 = 200;
    static constexpr int CODE_202 = 202;
    static constexpr int CODE_211 = 211;
    static constexpr int CODE_212 = 212;
    static constexpr int CODE_213 = 213;
    static constexpr int CODE_214 = 214;
    static constexpr int CODE_215 = 215;
    static constexpr int CODE_220 = 220;
    static constexpr int CODE_221 = 221;
    static constexpr int CODE_225 = 225;
    static constexpr int CODE_226 = 226;
    static constexpr int CODE_227 = 227;
    static constexpr int CODE_230 = 230;
    static constexpr int CODE_250 = 250;
    static constexpr int CODE_256 = 256;
    static constexpr int CODE_257 = 257;
    static constexpr int CODE_331 = 331;
    static constexpr int CODE_332 = 332;
    static constexpr int CODE_350 = 350;
    static constexpr int CODE_421 = 421;
    static constexpr int CODE_425 = 425;
    static constexpr int CODE_426 = 426;
    static constexpr int CODE_450 = 450;
    static constexpr int CODE_451 = 451;
    static constexpr int CODE_452 = 452;
    static constexpr int CODE_500 = 500;
    static constexpr int CODE_501 = 501;
    static constexpr int CODE_502 = 502;
    static constexpr int CODE_503 = 503;
    static constexpr int CODE_504 = 504;
    static constexpr int CODE_530 = 530;
    static constexpr int CODE_532 = 532;
    static constexpr int CODE_550 = 550;
    static constexpr int CODE_551 = 551;
    static constexpr int CODE_552 = 552;
    static constexpr int CODE_553 = 553;
    // The replies of the commands served beyond the table above (restart,
    // extended data connections, TLS); their texts are in extensionMessages.
    static constexpr int CODE_229 = 229;
    static constexpr int CODE_234 = 234;
    static constexpr int CODE_431 = 431;
    static constexpr int CODE_521 = 521;
    static constexpr int CODE_522 = 522;
    static constexpr int CODE_536 = 536;
    static constexpr int CODE_554 = 554;

    static constexpr int MODE_ACTIVE = 1;
    static constexpr int MODE_PASSIVE = 2;
    static constexpr int TYPE_ASCII = 1;
    static constexpr int TYPE_BINARY = 2;
    static constexpr int DEFAULT_PORT = 21;

    // Reply texts by code, ascending; read-only for callers. Texts with
    // placeholders are printf patterns the caller fills.
    static const std::map<int, std::string>& responseMessages;
    // The same for the extensions' replies. Kept apart: the failure rules
    // and their window offer the codes of responseMessages alone.
    static const std::map<int, std::string>& extensionMessages;

    // A copy of the text for the code (either table); the empty text when
    // there is none.
    static std::string getResponseMessage(int code);

    // Empties the reply table and fills it with its rows again.
    static void initialize();
};

} // namespace orva3::define
