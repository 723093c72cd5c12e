// The log's records in English: each record's line, written from
// the shipped catalogue's Japanese, read back into its values and put into
// its English text; a page in either language shows its record whole in
// that language (the record's reason and a ban's causes too), and the log
// line itself is never changed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "../../administration/AdminTexts.h"
#include "../../server/ServiceDrain.h"
#include "../../services/AccountRevocation.h"
#include "../../services/SecurityRecords.h"
#include "../ApiContext.h"
#include "../ApiLanguage.h"
#include "../LogEnglish.h"
#include "orva3/access/AccessXmlLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/net/ProxyHeader.h"

namespace {

// The shipped catalogue's texts by code, in UTF-8 as the log's records are
// answered.
std::map<int, std::string> shippedTexts()
{
    orva3::data::DataLogMessageList catalogue;
    catalogue.setFullPathName(std::string(ORVA_SOURCE_DIR) + "/dist/appData/cnf/LogMessage.xml");
    orva3::access::AccessXmlLogMessage reader;
    reader.load(&catalogue);
    std::map<int, std::string> texts;
    for (const orva3::data::DataLogMessage& message : catalogue.getMessages())
        texts[message.getCode()] = apiText(message.getContents());
    return texts;
}

std::string filled(const std::string& pattern, const std::map<std::string, std::string>& values)
{
    std::string made = pattern;
    for (const auto& [name, value] : values)
        for (std::size_t at = made.find("%" + name + "%"); at != std::string::npos;
             at = made.find("%" + name + "%", at + value.size()))
            made.replace(at, name.size() + 2, value);
    return made;
}

// Kana, kanji and the full-width forms: what no English line holds.
bool holdsJapanese(const std::string& utf8)
{
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead != 0xE3 && lead != 0xE4 && !(lead >= 0xE5 && lead <= 0xE9) && lead != 0xEF) continue;
        if (lead == 0xEF && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) < 0xBC) continue;
        return true;
    }
    return false;
}

// The names a Japanese line keeps in Latin letters.
const std::set<std::string> NAMES = {"TLS", "SFTP", "SHA", "API",  "ID",   "PROXY",
                                     "Web", "FTP",  "FTPS", "EPSV", "HTTPS", "WebDAV"};

// Latin words of a line other than the names.
std::set<std::string> englishWordsIn(const std::string& line)
{
    std::set<std::string> words;
    std::string word;
    const auto end = [&] {
        if (!word.empty() && NAMES.count(word) == 0) words.insert(word);
        word.clear();
    };
    for (char c : line) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) word += c;
        else end();
    }
    end();
    return words;
}

// A record as the log's route answers it: its reason's message beside it
// when the administration's table words it.
nlohmann::json recordOf(int code, const std::string& text, const std::string& reason)
{
    nlohmann::json record = {{"code", code}, {"text", text}};
    const AdminTexts::Message message = AdminTexts::messageOf(reason);
    if (!message.id.empty() && text.find("=[" + reason + "]") != std::string::npos) {
        record["reason"] = reason;
        record["messageId"] = message.id;
        record["arguments"] = message.arguments;
    }
    return record;
}

std::string answered(const std::string& language, const nlohmann::json& record)
{
    ApiResponse answer = ApiResponse::json(200, {{"file", "security"}, {"records", {record}}});
    ApiLanguage::answerIn(language, answer);
    return nlohmann::json::parse(answer.body)["records"][0]["text"].get<std::string>();
}

}  // namespace

// Each record of the catalogue, security records and the others alike,
// has an English text holding the holes its catalogue text holds, neither
// more nor fewer, and no Japanese.
TEST(LogEnglish, EveryRecordHasItsEnglishWithTheSameValues)
{
    const std::map<int, std::string> shipped = shippedTexts();
    std::string failures;
    for (const int code : SecurityRecords::codes())
        if (shipped.count(code) == 0) failures += std::to_string(code) + ": a security record not in the catalogue\n";
    for (const auto& [code, text] : LogEnglish::catalogue())
        if (shipped.count(code) == 0) failures += std::to_string(code) + ": English for no record\n";
    for (const auto& [code, text] : shipped) {
        const auto english = LogEnglish::catalogue().find(code);
        const auto japanese = shipped.find(code);
        if (english == LogEnglish::catalogue().end() || japanese == shipped.end()) {
            failures += std::to_string(code) + ": no English text or no catalogue text\n";
            continue;
        }
        const std::vector<std::string> ours = LogEnglish::holesOf(english->second);
        const std::vector<std::string> theirs = LogEnglish::holesOf(japanese->second);
        if (std::multiset<std::string>(ours.begin(), ours.end()) !=
            std::multiset<std::string>(theirs.begin(), theirs.end()))
            failures += std::to_string(code) + ": other holes than the catalogue's\n";
        if (holdsJapanese(english->second)) failures += std::to_string(code) + ": Japanese in English\n";
    }
    EXPECT_EQ(shipped.size(), LogEnglish::catalogue().size());
    EXPECT_TRUE(failures.empty()) << failures;
}

// Every record as a page meets it, in both languages: its English
// line holds no Japanese (its reason and causes included), its Japanese
// line no English word but names and the data it carries; the values come
// through unchanged, and the Japanese line is the log's own but for its
// reason.
TEST(LogEnglish, EveryRecordReadsInOneLanguage)
{
    const std::map<int, std::string> shipped = shippedTexts();
    const std::string reason = "the command must be an absolute path: 7";
    // "×" in UTF-8, as the records hold it.
    const std::string times = "\xC3\x97";
    const std::string causes =
        AdminTexts::japanese("failed logins " + times + "3") + " " + AdminTexts::japanese("TLS failures " + times + "1");
    // Data a record carries, told apart from words: digits in each.
    const std::map<std::string, std::string> data = {
        {"USER", "u1"}, {"DIR", "/h1"}, {"PORT", "50001"}, {"NODE", "n1"}, {"ID", "7"}, {"NAME", "r1"},
        {"CODE", "421"}, {"IPADDRESS", "192.0.2.7"}, {"PID", "77"}, {"FILE", "/c1.pem"}, {"FINGERPRINT", "AB:01"},
        {"SUBJECT", "CN=h1"}, {"EXPIRY", "2027/01/01"}, {"ACCOUNTS", "3"}, {"RULES", "2"}, {"METHOD", "m1"},
        {"PATH", "/p1"}, {"CALLER", "c1@127.0.0.1"}, {"PLACE", "127.0.0.1:8080"}, {"CHANGE", "x1"},
        {"STORE", "s1"}, {"SECONDS", "30"}, {"TARGET", "t1"}, {"ADDRESS", "192.0.2.8"}, {"USER_NUMBER", "10"},
        {"KEY", "SHA256:k1"}, {"REQUEST", "q1"}, {"CLIENT", "SSH-2.0-x1"}, {"COUNT", "4"}, {"LIMIT", "5"},
        {"SCOPE", "o1"}, {"SINCE", "2026/12/18"}, {"DAYS", "9"}, {"OPERATION", "o2"}, {"COMMAND", "c2"},
        {"EXPIRES", "2026/01/02"}, {"PROTOCOL", "p2"}, {"LEFT", "8"}, {"CONNECTION", "v1"}, {"VERSION", "10"},
        {"SCORE", "12"}, {"UNTIL", "2026/12/19"}, {"REPEAT", "2"}, {"GROUPS", "g1"}, {"ACCOUNT", "a1"},
        {"SERVERS", "ldap1"}, {"FIELDS", "f1"}, {"CONTENTS", "/f1"}, {"MESSAGE", "m3"}, {"OPTION", "o3"},
        {"TYPE", "I1"}, {"SRC", "/s1"}, {"TGT", "/t2"}, {"OFFSET", "100"}, {"CIPHER", "AES256"}, {"SIZE", "0"},
        {"LEVEL", "P1"}, {"FROM", "3"}, {"TO", "4"}, {"BYTES", "1024"}, {"SESSIONS", "2"}, {"FILES", "6"},
        {"KEYS", "k2"}, {"PREFIX", "/dav1"}, {"HOOK", "h1"}, {"EVENT", "e1"}, {"OUTPUT", "x2"}, {"SHARE", "sh1"},
        {"KIND", "k3"}, {"LOCATION", "l1"}, {"UPLOAD", "up1"}, {"NOT_AFTER", "2027/02/02"}, {"RENEWED_BY", "n2"},
        {"TIMEOUT", "60000"}, {"ERROR", "28"}, {"RUNNING_PORT", "21"}, {"SETTING", "s2"}, {"VALUE", "99"},
        {"QUOTA", "10 bytes"}, {"WRITTEN", "/w1"}, {"HOOKS", "3"}, {"STORAGE", "st1"}, {"QUEUED", "11"},
        {"BOUND", "10"}, {"ATTEMPTS", "5"},
    };
    std::map<std::string, std::string> values = data;
    values["REASON"] = reason;
    values["CAUSES"] = causes;
    // Words a transfer's record and a recount's record carry as values.
    values["DIRECTION"] = apiText("送信");
    values["RESULT"] = apiText("完了");
    values["BEFORE"] = "12" + apiText(" バイト, ") + "3" + apiText(" ファイル");
    std::string failures;
    for (const auto& [code, japanese] : shipped) {
        const std::string line = filled(japanese, values);
        for (const std::string& hole : LogEnglish::holesOf(japanese))
            if (values.count(hole) == 0) failures += std::to_string(code) + ": no value for " + hole + "\n";

        const std::string english = LogEnglish::lineOf(code, japanese, line);
        const std::string inEnglish = answered("en", recordOf(code, english, reason));
        if (holdsJapanese(inEnglish)) failures += "Japanese in English: " + inEnglish + "\n";
        std::map<std::string, std::string> read;
        if (!LogEnglish::valuesOf(LogEnglish::catalogue().at(code), inEnglish, read))
            failures += "English not of its text: " + inEnglish + "\n";
        for (const auto& [name, value] : read)
            if (data.count(name) != 0 && value != data.at(name))
                failures += std::to_string(code) + ": " + name + " changed to " + value + "\n";

        // The Japanese line with its data left out, its words kept.
        const std::string answeredJapanese = answered("ja", recordOf(code, line, reason));
        std::map<std::string, std::string> shown;
        if (!LogEnglish::valuesOf(japanese, answeredJapanese, shown))
            failures += "Japanese not of its text: " + answeredJapanese + "\n";
        for (auto& [name, value] : shown)
            if (data.count(name) != 0) value.clear();
        const std::string inJapanese = filled(japanese, shown);
        std::string left;
        for (const std::string& word : englishWordsIn(inJapanese)) left += " " + word;
        if (!left.empty()) failures += "English in Japanese (" + left + "): " + inJapanese + "\n";
        if (line.find(reason) != std::string::npos && answeredJapanese.find(reason) != std::string::npos)
            failures += std::to_string(code) + ": the reason stayed English\n";
    }
    EXPECT_TRUE(failures.empty()) << failures;
    // The causes are worded in English as the ban's record gives them.
    const std::string banned = LogEnglish::lineOf(3000080, shipped.at(3000080), filled(shipped.at(3000080), values));
    EXPECT_NE(std::string::npos, banned.find("causes=[failed logins " + times + "3 TLS failures " + times + "1]"))
        << banned;
    // A transfer's direction and result, and an earlier count, read in English.
    const std::string transfer = LogEnglish::lineOf(2000100, shipped.at(2000100), filled(shipped.at(2000100), values));
    EXPECT_NE(std::string::npos, transfer.find("direction=[download] result=[completed] user=[u1]")) << transfer;
    const std::string counted = LogEnglish::lineOf(2000120, shipped.at(2000120), filled(shipped.at(2000120), values));
    EXPECT_NE(std::string::npos, counted.find("usage=[1024 bytes, 6 files] before=[12 bytes, 3 files]")) << counted;
}

// Values holding the catalogue's own marks are read back whole; a line
// that is not its code's text (a catalogue of another version) and a code
// with no English stay as the log holds them.
TEST(LogEnglish, ALineIsReadBackByItsTextOrLeftAsItIs)
{
    const std::map<int, std::string> shipped = shippedTexts();
    const std::string refused = shipped.at(3000071);
    const struct {
        const char* name;
        int code;
        std::string line;
        std::string english;
    } cases[] = {
        {"a reason holding brackets", 3000071,
         filled(refused, {{"METHOD", "POST"}, {"PATH", "/accounts"}, {"CALLER", "admin@127.0.0.1"}, {"CODE", "400"},
                          {"REASON", "name holds [x] y=[z]"}}),
         "An admin API request was refused. method=[POST] path=[/accounts] caller=[admin@127.0.0.1] result=[400] "
         "reason=[name holds [x] y=[z]]"},
        {"a value on several lines", 4000008, filled(shipped.at(4000008), {{"REASON", "one\ntwo"}}),
         "The server's start was stopped. reason=[one\ntwo]"},
        {"no holes", 2000019, shipped.at(2000019), "The server stopped."},
        {"another text", 3000071, "something else entirely", "something else entirely"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.english, LogEnglish::lineOf(c.code, shipped.at(c.code), c.line));
    }
    // A code the English catalogue does not know (a newer catalogue's).
    const std::string unknown = filled(shipped.at(2000013), {{"USER", "u1"}, {"PATH", "/a"}});
    EXPECT_EQ(unknown, LogEnglish::lineOf(9999999, shipped.at(2000013), unknown));
}

// The reasons the server words in Japanese itself (a session ended, a name
// or a PROXY header refused, a ban ended, the start stopped) read in
// English too, whatever they carry.
TEST(LogEnglish, TheServersOwnReasonsReadInEnglish)
{
    using orva3::net::ProxyHeader;
    const std::map<int, std::string> shipped = shippedTexts();
    std::vector<std::pair<int, std::string>> reasons = {
        {2000060, AccountRevocation::REASON_REMOVED},  {2000060, AccountRevocation::REASON_DISABLED},
        {2000060, AccountRevocation::REASON_HOME},     {2000060, AccountRevocation::REASON_EXPIRED},
        {2000060, AccountRevocation::REASON_ADDRESS},  {2000060, AccountRevocation::REASON_TLS},
        {2000060, AccountRevocation::REASON_PROTOCOL}, {2000060, ServiceDrain::REASON_IDLE},
        {2000060, "管理APIで切断されました 要求元=root@127.0.0.1"},
        {2000092, "管理APIで切断されました 要求元=root@127.0.0.1"},
        {2000080, "期限"}, {2000080, "管理者"},
        {3000016, "制御文字を含む名前"}, {3000016, "UTF-8として正しくない名前"},
        {3000016, "Shift_JISとして正しくない名前"}, {3000016, "ディスクに保存できない長さの名前"},
        {4000008, "ルートディレクトリが存在しません。 path=[/srv/ftp]"},
        {3000007, "ディスクまたはクォータの空き容量不足"},
        {3000007, "書き込みエラー"},
        {3000007, "保存先が対応しない位置への書き込み"},
    };
    for (int fault = static_cast<int>(ProxyHeader::Fault::LINE_TOO_LONG);
         fault <= static_cast<int>(ProxyHeader::Fault::INCOMPLETE); ++fault)
        reasons.emplace_back(3000060, ProxyHeader::faultText(static_cast<ProxyHeader::Fault>(fault)));
    std::string failures;
    for (const auto& [code, written] : reasons) {
        // As the record holds it: UTF-8 once read.
        const std::string reason = apiText(written);
        std::map<std::string, std::string> values = {{"REASON", reason}, {"USER", "u1"}, {"IPADDRESS", "192.0.2.7"},
                                                     {"PORT", "50001"}, {"NODE", "n1"}, {"TARGET", "t1"},
                                                     {"ADDRESS", "192.0.2.8"}, {"METHOD", "STOR"}, {"FILE", "f1"},
                                                     {"CONNECTION", "c1"}};
        const std::string english = LogEnglish::lineOf(code, shipped.at(code), filled(shipped.at(code), values));
        if (holdsJapanese(english) || english.find("reason=[") == std::string::npos)
            failures += std::to_string(code) + ": " + english + "\n";
    }
    EXPECT_TRUE(failures.empty()) << failures;
    const std::string ended = LogEnglish::lineOf(
        2000060, shipped.at(2000060),
        filled(shipped.at(2000060), {{"USER", "u1"}, {"IPADDRESS", "192.0.2.7"}, {"PORT", "50001"},
                                     {"REASON", apiText("管理APIで切断されました 要求元=root@127.0.0.1")}}));
    EXPECT_EQ("A session was ended. user=[u1] reason=[ended through the admin API caller=root@127.0.0.1] "
              "[192.0.2.7:50001]",
              ended);
}
