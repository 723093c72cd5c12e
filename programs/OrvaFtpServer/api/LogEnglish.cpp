/*
 * Rewrites a log line worded in Japanese into English. lineOf finds the English text by the
 * record's code, cuts the Japanese pattern at its holes, reads the values out of the finished line
 * by matching the fixed text around them, and puts them by name into the English text. On the way,
 * valueIn words the few values that are themselves Japanese. A line without an English text, or
 * one that does not fit its pattern, comes back unchanged. The tables are built at their first use
 * and only read afterwards.
 */
#include "LogEnglish.h"

#include <algorithm>
#include <utility>

#include "../administration/AdminTexts.h"
#include "ApiContext.h"

namespace LogEnglish {

namespace {

// The reasons the server itself words in Japanese in its security records
// (why a session was ended, why a name or a PROXY header was refused, why
// a ban ended, why the start stopped), and their English; "{}" is a part
// carried over as it is. The Japanese as the records hold it (Shift_JIS
// here, UTF-8 once read).
const std::vector<std::pair<std::string, std::string>>& ownReasons()
{
    // The lambda runs once, at the first call, and the language makes other threads wait until it
    // is done. The vector is const and lives until the program ends, so the reference handed out
    // stays valid and can be read without a lock.
    static const std::vector<std::pair<std::string, std::string>> reasons = [] {
        const std::pair<const char*, const char*> table[] = {
            {"アカウントが削除されました", "the account was removed"},
            {"アカウントが無効にされました", "the account was disabled"},
            {"ホームディレクトリが変更されました", "the home folder was changed"},
            {"アカウントの有効期限が過ぎました", "the account expired"},
            {"接続元アドレスがアカウントに許可されていません", "the client's address is not allowed for the account"},
            {"アカウントにTLSが必要です", "the account requires TLS"},
            {"このプロトコルはアカウントに許可されていません", "the account may not use this protocol"},
            {"管理APIで切断されました 要求元={}", "ended through the admin API caller={}"},
            {"サーバの停止のため(操作のないセッション)", "the server stops (an idle session)"},
            {"期限", "its time ran out"},
            {"制御文字を含む名前", "a name holding a control character"},
            {"UTF-8として正しくない名前", "a name that is not valid UTF-8"},
            {"Shift_JISとして正しくない名前", "a name that is not valid Shift_JIS"},
            {"ディスクに保存できない長さの名前", "a name too long to store on the disk"},
            {"ルートディレクトリが存在しません。 path=[{}]", "the root folder does not exist. path=[{}]"},
            {"PROXY行が107バイト以内に終わらない", "the PROXY line does not end within 107 bytes"},
            {"PROXY行の形式が正しくない", "the PROXY line is not well formed"},
            {"アドレスが正しくない", "an address is not valid"},
            {"ポートが正しくない", "a port is not valid"},
            {"バージョンが2でない", "the version is not 2"},
            {"コマンドが正しくない", "the command is not valid"},
            {"TCPのIPv4またはIPv6でない", "not TCP over IPv4 or IPv6"},
            {"長さが正しくない", "a length is not valid"},
            {"拡張(TLV)がヘッダを越える", "an extension (TLV) overruns the header"},
            {"信頼するプロキシでないアドレスからのヘッダ", "a header from an address that is no trusted proxy"},
            {"信頼するプロキシからの接続にヘッダがない", "no header on a connection from a trusted proxy"},
            {"ヘッダが途中で終わった", "the header ended midway"},
            {"ディスクまたはクォータの空き容量不足", "no room left on the disk or in the quota"},
            {"書き込みエラー", "a write error"},
            {"保存先が対応しない位置への書き込み", "a write at a place the storage does not take"},
        };
        std::vector<std::pair<std::string, std::string>> made;
        // The Japanese column alone goes through apiText, because reasonIn compares it byte by
        // byte with text that is UTF-8 already. The English column is plain ASCII and needs no
        // conversion. A "{}" is ASCII too and comes through the conversion unchanged, so it can
        // still be searched for afterwards.
        for (const auto& [japanese, english] : table) made.emplace_back(apiText(japanese), english);
        return made;
    }();
    return reasons;
}

// The reason in English: the administration's table's words, or the
// server's own, or as it is.
std::string reasonIn(const std::string& reason)
{
    // The administration's table is asked first, and text that comes back unchanged is taken to
    // mean that it has no words for this reason. Only then are the server's own rows tried, from
    // top to bottom, and the first that fits gives the answer.
    const std::string worded = AdminTexts::in("en", reason);
    if (worded != reason) return worded;
    for (const auto& [japanese, english] : ownReasons()) {
        const std::size_t hole = japanese.find("{}");
        if (hole == std::string::npos) {
            // A row without a hole has to equal the whole reason. The shortest rows are single
            // words, and a looser test would let them replace a longer reason that merely holds
            // such a word, losing the rest of it.
            if (reason == japanese) return english;
            continue;
        }
        // Only the first "{}" counts as a hole. For the row of the missing root folder, before is
        // everything up to and including "path=[" and after is "]". For the row of the admin API's
        // caller, after is empty, and the carried part runs to the end of the reason.
        const std::string before = japanese.substr(0, hole), after = japanese.substr(hole + 2);
        // The length is tested first for two reasons: the subtraction of after.size() would wrap
        // around on a shorter reason, and before and after could otherwise match on the same
        // characters. An empty after compares equal at the very end, so such a row is decided by
        // its beginning alone.
        if (reason.size() < before.size() + after.size() || reason.compare(0, before.size(), before) != 0 ||
            reason.compare(reason.size() - after.size(), after.size(), after) != 0)
            continue;
        // This is what stands between the two fixed parts, and it may be empty. With a reason
        // ending in "path=[/srv/ftp]" the part is "/srv/ftp", and the English becomes "the root
        // folder does not exist. path=[/srv/ftp]".
        const std::string part = reason.substr(before.size(), reason.size() - before.size() - after.size());
        // The English side is not tested for a hole, so a row with "{}" in its Japanese needs one
        // in its English as well. Without it the position would be npos, and the pieces cut below
        // would no longer make up the sentence.
        const std::size_t at = english.find("{}");
        return english.substr(0, at) + part + english.substr(at + 2);
    }
    return reason;
}

// The words a transfer's record and a recount's record carry as values
// (a direction, a result, the units of an earlier count), and their
// English; UTF-8 as the records are read.
const std::vector<std::pair<std::string, std::string>>& valueWords()
{
    // Built once at the first call, as ownReasons is. The two units begin with a blank in both
    // languages, so that the blank after the number is part of what is found and put back, and a
    // unit's characters without a blank before them are left alone.
    static const std::vector<std::pair<std::string, std::string>> words = [] {
        const std::pair<const char*, const char*> table[] = {
            {"送信", "download"}, {"受信", "upload"},   {"完了", "completed"},
            {"失敗", "failed"},   {" バイト", " bytes"}, {" ファイル", " files"},
        };
        std::vector<std::pair<std::string, std::string>> made;
        for (const auto& [japanese, english] : table) made.emplace_back(apiText(japanese), english);
        return made;
    }();
    return words;
}

// A transfer's direction or result, a whole word; an earlier count
// ("12 バイト, 3 ファイル"), its units.
std::string wordsIn(const std::string& name, std::string value)
{
    for (const auto& [japanese, english] : valueWords()) {
        // A direction or result is replaced only when it equals a table word from end to end. One
        // that equals none falls out of the loop and is returned as it came, so a value already in
        // English passes through.
        if (name != "BEFORE") {
            if (value == japanese) return english;
            continue;
        }
        // Every occurrence is replaced in the function's own copy of the value. The search goes on
        // behind the English just put in, so it does not read its own output again. An earlier
        // count of "12 バイト, 3 ファイル" becomes "12 bytes, 3 ファイル" at the row for bytes and "12 bytes,
        // 3 files" at the row for files.
        for (std::size_t at = value.find(japanese); at != std::string::npos;
             at = value.find(japanese, at + english.size()))
            value.replace(at, japanese.size(), english);
    }
    return value;
}

// Values worded by the administration's table rather than data: a
// reason, and a ban's causes ("ログイン失敗×3 TLS失敗×1"), each cause alone;
// and the few words the server's own records carry as values.
std::string valueIn(const std::string& name, const std::string& value)
{
    // The hole's name alone decides how a value is treated, so a text that wants its value worded
    // has to use exactly these names. The result of an admin API request, for example, stands in a
    // hole named CODE and is therefore not looked up as a word.
    if (name == "REASON") return reasonIn(value);
    if (name == "DIRECTION" || name == "RESULT" || name == "BEFORE") return wordsIn(name, value);
    // All other values are data, such as user names, paths and addresses, and go out untouched. A
    // user whose name happens to be one of the table's words keeps that name in the English line.
    if (name != "CAUSES") return value;
    std::string shown;
    std::size_t at = 0;
    // The causes are cut at blanks and worded one by one, then joined again with single blanks.
    // The bound includes value.size() because the last cause has no blank behind it; an empty
    // value passes once through the loop, adds nothing and gives an empty text.
    while (at <= value.size()) {
        // When no blank is left, find gives npos and min turns it into the end of the value. The
        // step to blank + 1 then goes beyond value.size() and ends the loop.
        const std::size_t blank = std::min(value.find(' ', at), value.size());
        // The test leaves out the empty pieces that a leading, trailing or doubled blank makes. As
        // shown is still empty at the first cause, the joining blank goes between causes and not
        // before them.
        if (blank > at) shown += (shown.empty() ? "" : " ") + AdminTexts::in("en", value.substr(at, blank - at));
        at = blank + 1;
    }
    return shown;
}

// A text cut at its holes: the literals (one more than the holes) and
// the holes' names.
void split(const std::string& pattern, std::vector<std::string>& literals, std::vector<std::string>& holes)
{
    // Starting with one empty literal keeps the rule the callers build on: there is one more
    // literal than there are holes, and literals[i] stands before holes[i]. "user=[%USER%]
    // folder=[%DIR%]" gives the literals "user=[", "] folder=[" and "]" and the holes USER and
    // DIR.
    literals.assign(1, std::string());
    holes.clear();
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('%', at);
        // When no '%' was found, npos is passed on as it is; npos + 1 would wrap to 0 and start
        // the search again from the front.
        const std::size_t close = open == std::string::npos ? open : pattern.find('%', open + 1);
        // Without a pair of '%' no further hole is possible, so the rest, a single '%' included,
        // belongs to the last literal.
        if (close == std::string::npos) {
            literals.back() += pattern.substr(at);
            break;
        }
        const std::string name = pattern.substr(open + 1, close - open - 1);
        // A name is capitals and '_' ("%USER_NUMBER%"); any other '%' is text.
        if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") != std::string::npos) {
            // Only the text up to and including the first '%' is taken, since the second may open
            // a real hole. In "100% of %USER%" the piece between the first pair is " of ", which
            // is no name; the literal gets "100%", and the scan goes on at 4 and finds USER
            // between the next pair.
            literals.back() += pattern.substr(at, open + 1 - at);
            at = open + 1;
            continue;
        }
        literals.back() += pattern.substr(at, open - at);
        holes.push_back(name);
        // The new literal collects what follows the hole. It stays empty when the pattern ends
        // with the hole or when another hole comes at once, which matchFrom has to allow for.
        literals.emplace_back();
        at = close + 1;
    }
}

// Whether text from at matches the literals from index on, each hole
// taking the shortest part that lets the rest match.
bool matchFrom(const std::vector<std::string>& literals, std::size_t index, const std::string& text, std::size_t at,
               std::vector<std::string>& parts)
{
    // The last literal has to end the text, so the last hole takes everything before it, even text
    // that holds that literal again. The length test keeps the literal from reaching back into
    // what was matched already. On success one part is added here, and with one from each outer
    // call parts holds as many entries as there are holes.
    if (index + 1 == literals.size()) {
        const std::string& last = literals[index];
        if (text.size() < at + last.size() || text.compare(text.size() - last.size(), last.size(), last) != 0)
            return false;
        parts.push_back(text.substr(at, text.size() - last.size() - at));
        return true;
    }
    // In these literals, entry index is the text behind hole index, so the place where it is found
    // ends that hole's part. With "user=[bob] folder=[/home]" and at 6, "] folder=[" is found at 9
    // and gives "bob"; the next call starts at 9 + 10 = 19 and takes "/home" up to the closing
    // bracket.
    for (std::size_t found = text.find(literals[index], at); found != std::string::npos;
         found = text.find(literals[index], found + 1)) {
        parts.push_back(text.substr(at, found - at));
        if (matchFrom(literals, index + 1, text, found + literals[index].size(), parts)) return true;
        // A part whose rest did not match is taken back before the next place is tried. parts thus
        // stays in step with the holes, and after a false it is as the caller gave it.
        parts.pop_back();
        // An empty literal, from two holes side by side, is found at every position, so only the
        // first is tried. The first of the two holes is then empty, and the second takes the text.
        if (literals[index].empty()) break;
    }
    return false;
}

}  // namespace

// The English texts by message code. lineOf fills the holes by name, so their order may differ
// from the Japanese, but a name that the Japanese pattern lacks prints as nothing between its
// brackets. Names have to be capitals and '_', or split takes them for text. REASON, CAUSES,
// DIRECTION, RESULT and BEFORE also have their values worded by valueIn. The map holds one text
// per code, so of two rows with the same code only one would remain. It is built once and handed
// out by reference.
const std::map<int, std::string>& catalogue()
{
    // The security records in the catalogue's order, then the others; the
    // holes' names are the catalogue's.
    static const std::map<int, std::string> texts = {
        {2000005, "Logged in. user=[%USER%] folder=[%DIR%]"},
        {2000018, "The server started. port=[%PORT%] node=[%NODE%]"},
        {2000019, "The server stopped."},
        {2000020, "A failure rule answered. id=[%ID%] name=[%NAME%] code=[%CODE%] user=[%USER%] [%IPADDRESS%:%PORT%]"},
        {2000021, "A failure rule gave no answer. id=[%ID%] name=[%NAME%] user=[%USER%] [%IPADDRESS%:%PORT%]"},
        {2000023, "A session was forced off. user=[%USER%] thread=[%PID%] [%IPADDRESS%:%PORT%]"},
        {2000030, "A TLS certificate was made. certificate=[%FILE%] SHA-256=[%FINGERPRINT%]"},
        {2000031, "TLS is in use. certificate=[%FILE%] subject=[%SUBJECT%] expires=[%EXPIRY%] SHA-256=[%FINGERPRINT%]"},
        {2000035, "The TLS certificate was read again; new sessions use it. certificate=[%FILE%] subject=[%SUBJECT%] "
                  "expires=[%EXPIRY%] SHA-256=[%FINGERPRINT%]"},
        {2000040, "The data files were read again. accounts=[%ACCOUNTS%] failure rules=[%RULES%]"},
        {2000041, "Running as a service. data folder=[%DIR%]"},
        {2000060, "A session was ended. user=[%USER%] reason=[%REASON%] [%IPADDRESS%:%PORT%]"},
        {2000061, "An admin API request was answered. method=[%METHOD%] path=[%PATH%] caller=[%CALLER%] result=[%CODE%]"},
        {3000070, "The admin API cannot listen. place=[%PLACE%] reason=[%REASON%]"},
        {3000071, "An admin API request was refused. method=[%METHOD%] path=[%PATH%] caller=[%CALLER%] result=[%CODE%] "
                  "reason=[%REASON%]"},
        {2000130, "Changed through the admin API. change=[%CHANGE%] caller=[%CALLER%]"},
        {2000131, "Changed in the settings window. change=[%CHANGE%] caller=[%CALLER%]"},
        {2000091, "The store is reached again. store=[%STORE%] seconds unreached=[%SECONDS%]"},
        {2000092, "Another server was asked through the store to end a session. server=[%NODE%] target=[%TARGET%] "
                  "reason=[%REASON%]"},
        {2000080, "An address ban was lifted. address=[%ADDRESS%] reason=[%REASON%]"},
        {3000001, "A connection was refused: over the connection limit. [%IPADDRESS%:%PORT%] limit=[%USER_NUMBER%]"},
        {2000143, "Authenticated over SFTP. user=[%USER%] method=[%METHOD%] key=[%KEY%] [%IPADDRESS%:%PORT%]"},
        {3000141, "A request other than SFTP was refused. user=[%USER%] request=[%REQUEST%] [%IPADDRESS%:%PORT%]"},
        {3000142, "Disconnected after repeated failed SFTP authentications. user=[%USER%] [%IPADDRESS%:%PORT%]"},
        {3000143, "The SFTP key exchange failed. client=[%CLIENT%] [%IPADDRESS%:%PORT%]"},
        {3000002, "A login was refused. user=[%USER%] [%IPADDRESS%:%PORT%]"},
        {3000012, "The TLS handshake failed. method=[%METHOD%] user=[%USER%] reason=[%REASON%] [%IPADDRESS%:%PORT%]"},
        {3000013, "Refused for want of TLS. method=[%METHOD%] user=[%USER%] code=[%CODE%] [%IPADDRESS%:%PORT%]"},
        {3000014, "The published password key of the distribution was replaced by a new key of this installation's "
                  "own. key file=[%FILE%] passwords=[%COUNT%]"},
        {3000015, "Disconnected: too many commands before a login. limit=[%LIMIT%] [%IPADDRESS%:%PORT%]"},
        {3000016, "Refused: the name cannot be stored. method=[%METHOD%] user=[%USER%] file=[%FILE%] reason=[%REASON%] "
                  "[%IPADDRESS%:%PORT%]"},
        {3000018, "Security log records were left out: over the record bound. scope=[%SCOPE%] left out=[%COUNT%] "
                  "since=[%SINCE%]"},
        {3000019, "A temporary file left by an earlier write was removed. file=[%FILE%]"},
        {3000035, "The TLS certificate, private key or settings cannot be used; the ones in use are kept. "
                  "certificate=[%FILE%] reason=[%REASON%]"},
        {3000036, "The TLS certificate expires soon; renew it. certificate=[%FILE%] subject=[%SUBJECT%] "
                  "expires=[%EXPIRY%] days left=[%DAYS%] SHA-256=[%FINGERPRINT%]"},
        {3000040, "The data files cannot be read and were not read again; the current settings are kept. "
                  "file=[%FILE%] reason=[%REASON%]"},
        {3000061, "An operation the account may not do was refused. user=[%USER%] operation=[%OPERATION%] "
                  "command=[%COMMAND%] path=[%PATH%] [%IPADDRESS%:%PORT%]"},
        {3000063, "A login from an address the account does not allow was refused. user=[%USER%] [%IPADDRESS%:%PORT%]"},
        {3000064, "A login of an expired account was refused. user=[%USER%] expired=[%EXPIRES%] [%IPADDRESS%:%PORT%]"},
        {3000065, "An unencrypted login of an account that requires TLS was refused. user=[%USER%] "
                  "[%IPADDRESS%:%PORT%]"},
        {3000066, "Disconnected: over the account's session limit. user=[%USER%] limit=[%LIMIT%] [%IPADDRESS%:%PORT%]"},
        {3000780, "A login over a protocol the account may not use was refused. user=[%USER%] protocol=[%PROTOCOL%] "
                  "[%IPADDRESS%:%PORT%]"},
        {3000781, "Logged in by a recovery code. user=[%USER%] recovery codes left=[%LEFT%] [%IPADDRESS%:%PORT%]"},
        {3000100, "A login was refused: the home folder is missing. user=[%USER%] folder=[%DIR%] [%IPADDRESS%:%PORT%]"},
        {3000060, "A connection was closed: its PROXY protocol header was refused. connection=[%CONNECTION%] "
                  "reason=[%REASON%] [%IPADDRESS%:%PORT%]"},
        {3000090, "The store cannot be reached; logins are taken with the accounts last read while it is tried "
                  "again. store=[%STORE%] reason=[%REASON%]"},
        {3000091, "Logins are refused: the store has been unreached longer than the cache lasts. "
                  "cache seconds=[%SECONDS%]"},
        {3000092, "New sessions are refused: this server cannot run on the store's schema version. store=[%STORE%] "
                  "reason=[%REASON%]"},
        {2000093, "New sessions are served again: this server can run on the store's schema version. "
                  "store=[%STORE%] version=[%VERSION%]"},
        {3000080, "An address was banned. address=[%ADDRESS%] score=[%SCORE%] causes=[%CAUSES%] until=[%UNTIL%] "
                  "times=[%REPEAT%]"},
        {3000081, "A connection was refused: over the limit of connections from one address. [%IPADDRESS%:%PORT%] "
                  "limit=[%LIMIT%]"},
        {3000082, "Logins to the account were stopped after repeated failures. user=[%USER%] failures=[%COUNT%] "
                  "until=[%UNTIL%] [%IPADDRESS%:%PORT%]"},
        {4000003, "The server could not start. port=[%PORT%]"},
        {4000006, "The server did not start: TLS cannot be used. certificate=[%FILE%] reason=[%REASON%]"},
        {4000007, "The published password key of the distribution could not be replaced. key file=[%FILE%] "
                  "reason=[%REASON%]"},
        {4000008, "The server's start was stopped. reason=[%REASON%]"},
        {4000080, "The ban list cannot be saved; the ban holds until the next start. address=[%ADDRESS%]"},
        {2000760, "A login was taken as a directory user. user=[%USER%] groups=[%GROUPS%] [%IPADDRESS%:%PORT%]"},
        {3000760, "A login was refused for now: the directory does not answer. user=[%USER%] reason=[%REASON%] "
                  "[%IPADDRESS%:%PORT%]"},
        {3000761, "A login was refused: the directory users' default account is missing. user=[%USER%] "
                  "default account=[%ACCOUNT%] [%IPADDRESS%:%PORT%]"},
        {3000762, "The directory's server is reached unencrypted; passwords may be read. server=[%SERVERS%]"},
        {2000763, "The external source changed the account for this login. user=[%USER%] changes=[%FIELDS%] "
                  "[%IPADDRESS%:%PORT%]"},
        {3000763, "The external source refused a login. user=[%USER%] reason=[%REASON%] [%IPADDRESS%:%PORT%]"},
        {3000721, "A single sign-on of the web client was refused. user=[%USER%] reason=[%REASON%] "
                  "[%IPADDRESS%:%PORT%]"},
        // The ordinary records: a session's commands and transfers, the
        // server's ports, settings, hooks, shares and stores.
        {1000001, "Processing starts."},
        {1000002, "Processing ends."},
        {1000004, "Command received [%IPADDRESS%:%PORT%] user=[%USER%] %METHOD% %CONTENTS%"},
        {1000005, "Reply sent [%IPADDRESS%:%PORT%] user=[%USER%] %CODE% %MESSAGE%"},
        {1000061, "The console answered a request for its own page. method=[%METHOD%] path=[%PATH%] caller=[%CALLER%] "
                  "result=[%CODE%]"},
        {2000001, "The settings window is shown."},
        {2000002, "The settings window was closed."},
        {2000003, "The program ends: it is already running."},
        {2000004, "A connection was accepted. [%IPADDRESS%:%PORT%]"},
        {2000006, "Logged out. user=[%USER%]"},
        {2000007, "A command that is not supported was received. user=[%USER%] method=[%METHOD%] option=[%OPTION%] "
                  "[%IPADDRESS%:%PORT%]"},
        {2000008, "Active mode was set. user=[%USER%] to=[%IPADDRESS%:%PORT%]"},
        {2000009, "Passive mode was set. user=[%USER%]"},
        {2000010, "The transfer type was set. user=[%USER%] type=[%TYPE%]"},
        {2000011, "A folder was made. user=[%USER%] path=[%PATH%]"},
        {2000012, "Deleted. user=[%USER%] path=[%PATH%]"},
        {2000013, "A file upload completed. user=[%USER%] path=[%PATH%]"},
        {2000014, "A file download completed. user=[%USER%] path=[%PATH%]"},
        {2000015, "A folder was removed. user=[%USER%] path=[%PATH%]"},
        {2000016, "A file was renamed. user=[%USER%] from=[%SRC%] to=[%TGT%]"},
        {2000017, "A file was appended to. user=[%USER%] path=[%PATH%]"},
        {2000022, "Moved to the login folder. user=[%USER%] path=[%PATH%]"},
        {2000024, "A transfer resumes partway. method=[%METHOD%] user=[%USER%] path=[%PATH%] from=[%OFFSET%] bytes"},
        {2000025, "Later data connections are limited to EPSV. user=[%USER%]"},
        {2000032, "TLS started. user=[%USER%] protocol=[%PROTOCOL%] cipher=[%CIPHER%] [%IPADDRESS%:%PORT%]"},
        {2000033, "The protection buffer size was set. user=[%USER%] size=[%SIZE%]"},
        {2000034, "The data protection level was set. user=[%USER%] level=[%LEVEL%]"},
        {2000050, "Listening on the FTPS (implicit TLS) port. port=[%PORT%]"},
        {2000062, "The admin API is listening. place=[%PLACE%]"},
        {2000090, "Accounts and failure rules were read from the store. store=[%STORE%] accounts=[%ACCOUNTS%] "
                  "failure rules=[%RULES%]"},
        {2000094, "The store's schema was brought up to this server's version. from version=[%FROM%] "
                  "to version=[%TO%]"},
        {2000100, "A transfer ended. direction=[%DIRECTION%] result=[%RESULT%] user=[%USER%] path=[%PATH%] "
                  "bytes=[%BYTES%] seconds=[%SECONDS%] [%IPADDRESS%:%PORT%]"},
        {2000101, "A home folder was made. user=[%USER%] folder=[%DIR%]"},
        {2000110, "Told to stop: new sessions are refused and the working sessions are waited for. "
                  "wait (seconds)=[%SECONDS%] working sessions=[%SESSIONS%]"},
        {2000111, "Every working session has ended; the server stops. elapsed (seconds)=[%SECONDS%]"},
        {2000120, "An account's usage was counted again. user=[%USER%] usage=[%BYTES% bytes, %FILES% files] "
                  "before=[%BEFORE%]"},
        {2000140, "Listening on the SFTP port. port=[%PORT%] host keys=[%KEYS%]"},
        {2000141, "An SFTP host key was made. file=[%FILE%] type=[%TYPE%] fingerprint=[%FINGERPRINT%]"},
        {2000142, "An SFTP connection was accepted. client=[%CLIENT%] cipher=[%CIPHER%] [%IPADDRESS%:%PORT%]"},
        {2000150, "Listening on the HTTPS port. WebDAV is below %PREFIX%/. port=[%PORT%]"},
        {2000650, "A hook's command wrote output. hook=[%HOOK%] event=[%EVENT%] output=[%OUTPUT%]"},
        {2000720, "A session was started by a share link. share=[%SHARE%] user=[%USER%] path=[%PATH%] "
                  "[%IPADDRESS%:%PORT%]"},
        {2000721, "A share link was made. share=[%SHARE%] user=[%USER%] path=[%PATH%] kind=[%KIND%] caller=[%CALLER%]"},
        {2000722, "A share link was revoked. share=[%SHARE%] user=[%USER%] caller=[%CALLER%]"},
        {2000762, "A directory user's groups changed. user=[%USER%] groups=[%GROUPS%]"},
        {2000770, "A multipart upload this node left was aborted. store=[%STORE%] location=[%LOCATION%] "
                  "upload=[%UPLOAD%]"},
        {2000790, "The site's certificate was read from the store. name=[%NAME%] fingerprint=[%FINGERPRINT%] "
                  "expires=[%NOT_AFTER%] renewed by node=[%RENEWED_BY%]"},
        {3000003, "Cannot move to the login folder. user=[%USER%] path=[%PATH%] [%IPADDRESS%:%PORT%]"},
        {3000004, "A data connection timed out. method=[%METHOD%] user=[%USER%] file=[%FILE%] "
                  "timeout=[%TIMEOUT%] ms [%IPADDRESS%:%PORT%]"},
        {3000005, "A control connection timed out. user=[%USER%] timeout=[%TIMEOUT%] ms [%IPADDRESS%:%PORT%]"},
        {3000006, "A file transfer did not complete. method=[%METHOD%] user=[%USER%] file=[%FILE%] "
                  "transferred=[%BYTES%] bytes [%IPADDRESS%:%PORT%]"},
        {3000007, "A transfer was stopped: the file cannot be written. method=[%METHOD%] user=[%USER%] file=[%FILE%] "
                  "transferred=[%BYTES%] bytes reason=[%REASON%] error=[%ERROR%] [%IPADDRESS%:%PORT%]"},
        {3000017, "Log records were left out: over the record bound. scope=[%SCOPE%] left out=[%COUNT%] "
                  "since=[%SINCE%]"},
        {3000041, "Changes to the ports and TLS take effect at the server's next start. port=[%PORT%] "
                  "port in use=[%RUNNING_PORT%]"},
        {3000042, "A settings file's value is out of range; the default is used. file=[%FILE%] setting=[%SETTING%] "
                  "value=[%VALUE%]"},
        {3000050, "The FTPS (implicit TLS) port was not opened; the server works on the plain port only. "
                  "port=[%PORT%] reason=[%REASON%]"},
        {3000062, "An upload was stopped: the quota is reached. user=[%USER%] command=[%COMMAND%] file=[%FILE%] "
                  "stored=[%BYTES%] bytes quota=[%QUOTA%] [%IPADDRESS%:%PORT%]"},
        {3000093, "The store's schema could not be brought up to this server's version. from version=[%FROM%] "
                  "to version=[%TO%] reason=[%REASON%]"},
        {3000094, "An upload was stopped: the store cannot be reached to check the quota. user=[%USER%] "
                  "command=[%COMMAND%] file=[%FILE%] stored=[%BYTES%] bytes [%IPADDRESS%:%PORT%]"},
        {3000102, "A data file changed after it was read: it was kept, and the server's content was written to "
                  "another file. file=[%FILE%] written=[%WRITTEN%]"},
        {3000110, "The wait is over: the remaining sessions are cut off and the server stops. "
                  "wait (seconds)=[%SECONDS%] remaining sessions=[%SESSIONS%]"},
        {3000111, "Told to stop again: the server stops without waiting for the sessions to end. "
                  "remaining sessions=[%SESSIONS%]"},
        {3000140, "The SFTP port was not opened; the server works with FTP only. port=[%PORT%] reason=[%REASON%]"},
        {3000150, "The HTTPS port was not opened; the server works with FTP and SFTP only. port=[%PORT%] "
                  "reason=[%REASON%]"},
        {3000650, "A hook failed. hook=[%HOOK%] event=[%EVENT%] path=[%PATH%] reason=[%REASON%]"},
        {3000651, "A hook was not run: the hook queue is full. event=[%EVENT%] path=[%PATH%] hooks=[%HOOKS%]"},
        {3000652, "The hooks could not be read. reason=[%REASON%]"},
        {3000653, "Refused by a pre-hook. user=[%USER%] command=[%COMMAND%] path=[%PATH%] reason=[%REASON%] "
                  "[%IPADDRESS%:%PORT%]"},
        {3000654, "The hook queue is over its bound; deliveries are kept. event=[%EVENT%] path=[%PATH%] "
                  "queued=[%QUEUED%] bound=[%BOUND%] hooks=[%HOOKS%]"},
        {3000655, "A hook's delivery was given up. hook=[%HOOK%] event=[%EVENT%] ID=[%ID%] path=[%PATH%] "
                  "attempts=[%ATTEMPTS%] reason=[%REASON%]"},
        {3000720, "A share link was refused. share=[%SHARE%] reason=[%REASON%] [%IPADDRESS%:%PORT%]"},
        {3000740, "A login was refused for now: the object storage cannot be reached. user=[%USER%] "
                  "storage=[%STORAGE%] reason=[%REASON%] [%IPADDRESS%:%PORT%]"},
        {3000741, "A login was refused: the account's storage is not valid. user=[%USER%] storage=[%STORAGE%] "
                  "reason=[%REASON%]"},
        {3000770, "A multipart upload this node left could not be aborted. store=[%STORE%] location=[%LOCATION%] "
                  "upload=[%UPLOAD%] reason=[%REASON%]"},
        {3000771, "The multipart upload ledger cannot be written. file=[%FILE%] reason=[%REASON%]"},
        {3000790, "The site's certificate cannot be read from the store. name=[%NAME%] fingerprint=[%FINGERPRINT%] "
                  "reason=[%REASON%]"},
        {4000002, "An unexpected exception occurred."},
        {4000004, "A data file that could not be read is not written back. file=[%FILE%]"},
        {4000005, "A failure rule is not applied: its reply code is not valid. ID=[%ID%] name=[%NAME%] code=[%CODE%]"},
        {4000100, "A failure rule is not applied: its address is not valid. ID=[%ID%] name=[%NAME%] "
                  "address=[%ADDRESS%]"},
    };
    return texts;
}

// Gives the holes' names in the order of the text, a name used twice appearing twice. It cuts with
// the same split as the matching does, so a '%' that is mere text is not reported as a hole.
std::vector<std::string> holesOf(const std::string& pattern)
{
    std::vector<std::string> literals, holes;
    split(pattern, literals, holes);
    return holes;
}

// Reads a finished line back into its values by the pattern it was made from. values is cleared
// before the first test, so a false leaves it empty rather than with an earlier line's values.
// Where the fixed text also occurs inside a value the cut is ambiguous, and the earliest place
// that fits is taken.
bool valuesOf(const std::string& pattern, const std::string& line, std::map<std::string, std::string>& values)
{
    std::vector<std::string> literals, holes, parts;
    split(pattern, literals, holes);
    values.clear();
    // The text before the first hole has to stand at the very start. compare clamps its length to
    // the line, so a line shorter than the literal is simply unequal and does not throw.
    if (line.compare(0, literals[0].size(), literals[0]) != 0) return false;
    // A pattern without holes is one literal and has to be the whole line. Returning here also
    // keeps matchFrom from being called with an empty list, in which it would read an entry that
    // does not exist.
    if (holes.empty()) return line == literals[0];
    // The first literal is matched already. Dropping it shifts the others by one, so that rest[i]
    // is the text behind hole i, as matchFrom expects.
    const std::vector<std::string> rest(literals.begin() + 1, literals.end());
    if (!matchFrom(rest, 0, line, literals[0].size(), parts)) return false;
    // parts has one entry for each hole, in the same order. Should a name occur twice in the
    // pattern, the later value replaces the earlier one.
    for (std::size_t index = 0; index < holes.size(); ++index) values[holes[index]] = parts[index];
    return true;
}

// Takes the record's code, the Japanese pattern of that code and the line made from it. The
// pattern has to be the one the line was written with: the values are found by its fixed text
// alone, and with another wording the line no longer fits and stays Japanese.
std::string lineOf(int code, const std::string& japanese, const std::string& line)
{
    const auto english = catalogue().find(code);
    std::map<std::string, std::string> values;
    // The code is looked up first, so valuesOf is not run for a record that has no English text.
    // Either failure gives back the line as it is, and a reader still sees the record.
    if (english == catalogue().end() || !valuesOf(japanese, line, values)) return line;
    std::vector<std::string> literals, holes;
    split(english->second, literals, holes);
    std::string made = literals[0];
    for (std::size_t index = 0; index < holes.size(); ++index) {
        const auto value = values.find(holes[index]);
        // A hole the Japanese line had no value for becomes an empty text instead of failing the
        // whole line. Values found are worded by their hole's name: with DIRECTION read as 送信,
        // "direction=[%DIRECTION%]" becomes "direction=[download]".
        made += value == values.end() ? std::string() : valueIn(holes[index], value->second);
        // literals[index + 1] exists for every hole, because split leaves one literal more than
        // holes; the last round adds the text that closes the line.
        made += literals[index + 1];
    }
    return made;
}

}  // namespace LogEnglish
