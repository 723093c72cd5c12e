// The distribution's message catalogue and log-level file, as the start-up
// reads them.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <win32/path.h>

#include "../UtilityServer.h"
#include "orva3/access/AccessXmlLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/type/Password.h"

namespace {

// The root is the source folder compiled in as ORVA_SOURCE_DIR, so the tests read the
// distribution's own files wherever they are run from. The result has the Windows form that the
// program's readers take, not a path for plain POSIX calls.
std::string distPath(const std::string& relative)
{
    std::string sjis;
    win32::fromLinuxPath(std::string(ORVA_SOURCE_DIR) + "/dist/" + relative, sjis);
    return sjis;
}

// These numbers are compared directly with what getLogging gives for a message, so they have to
// stay equal to the level numbers used in LogMessage.xml.
constexpr int TRACE = 0;
constexpr int DEBUG = 1;
constexpr int INFO = 2;
constexpr int WARN = 3;
constexpr int ERROR = 4;

// The keys are the ones a text may use, not ones it must use: the test asks for a subset, so a
// text that leaves a key out passes and one that names a key its callers do not pass fails.
struct Entry {
    int code;
    int level;
    std::vector<std::string> keys;
};

// Every number the programs log, the level an ordinary run needs and the
// named values its callers pass.
const std::vector<Entry>& entries()
{
    // Built once, at the first call. The order of the rows has no meaning, since the test looks
    // each code up by number (3000780 stands before 3000070), but each code may stand here only
    // once, because the number of rows is compared with the number of messages in the catalogue.
    static const std::vector<Entry> table = {
        {1000001, TRACE, {}},
        {1000002, TRACE, {}},
        {1000004, INFO, {"IPADDRESS", "PORT", "USER", "METHOD", "CONTENTS"}},
        {1000005, INFO, {"IPADDRESS", "PORT", "USER", "CODE", "MESSAGE"}},
        {1000061, DEBUG, {"METHOD", "PATH", "CALLER", "CODE"}},
        {2000001, INFO, {}},
        {2000002, INFO, {}},
        {2000003, INFO, {}},
        {2000004, INFO, {"IPADDRESS", "PORT"}},
        {2000005, INFO, {"USER", "DIR"}},
        {2000006, INFO, {"USER"}},
        {2000007, INFO, {"USER", "METHOD", "OPTION", "IPADDRESS", "PORT"}},
        {2000008, INFO, {"USER", "IPADDRESS", "PORT"}},
        {2000009, INFO, {"USER"}},
        {2000010, INFO, {"USER", "TYPE"}},
        {2000011, INFO, {"USER", "PATH"}},
        {2000012, INFO, {"USER", "PATH"}},
        {2000013, INFO, {"USER", "PATH"}},
        {2000014, INFO, {"USER", "PATH"}},
        {2000015, INFO, {"USER", "PATH"}},
        {2000016, INFO, {"USER", "SRC", "TGT"}},
        {2000017, INFO, {"USER", "PATH"}},
        {2000018, INFO, {"PORT", "NODE"}},
        {2000019, INFO, {}},
        {2000020, INFO, {"ID", "NAME", "CODE", "USER", "IPADDRESS", "PORT"}},
        {2000021, INFO, {"ID", "NAME", "USER", "IPADDRESS", "PORT"}},
        {2000022, INFO, {"USER", "PATH"}},
        {2000023, INFO, {"USER", "PID", "IPADDRESS", "PORT"}},
        {2000024, INFO, {"METHOD", "USER", "PATH", "OFFSET"}},
        {2000025, INFO, {"USER"}},
        {2000030, INFO, {"FILE", "FINGERPRINT"}},
        {2000031, INFO, {"FILE", "SUBJECT", "EXPIRY", "FINGERPRINT"}},
        {2000032, INFO, {"USER", "PROTOCOL", "CIPHER", "IPADDRESS", "PORT"}},
        {2000033, INFO, {"USER", "SIZE"}},
        {2000034, INFO, {"USER", "LEVEL"}},
        {2000035, INFO, {"FILE", "SUBJECT", "EXPIRY", "FINGERPRINT"}},
        {2000040, INFO, {"ACCOUNTS", "RULES"}},
        {2000041, INFO, {"DIR"}},
        {2000050, INFO, {"PORT"}},
        {2000060, INFO, {"USER", "REASON", "IPADDRESS", "PORT"}},
        {2000061, INFO, {"METHOD", "PATH", "CALLER", "CODE"}},
        {2000062, INFO, {"PLACE"}},
        {2000080, INFO, {"ADDRESS", "REASON"}},
        {2000090, INFO, {"STORE", "ACCOUNTS", "RULES"}},
        {2000091, INFO, {"STORE", "SECONDS"}},
        {2000092, INFO, {"NODE", "TARGET", "REASON"}},
        {2000093, INFO, {"STORE", "VERSION"}},
        {2000094, INFO, {"FROM", "TO"}},
        {2000100, INFO, {"DIRECTION", "RESULT", "USER", "PATH", "BYTES", "SECONDS", "IPADDRESS", "PORT"}},
        {2000101, INFO, {"USER", "DIR"}},
        {2000110, INFO, {"SECONDS", "SESSIONS"}},
        {2000111, INFO, {"SECONDS"}},
        {2000120, INFO, {"USER", "BYTES", "FILES", "BEFORE"}},
        {2000130, INFO, {"CHANGE", "CALLER"}},
        {2000131, INFO, {"CHANGE", "CALLER"}},
        {2000140, INFO, {"PORT", "KEYS"}},
        {2000141, INFO, {"FILE", "TYPE", "FINGERPRINT"}},
        {2000142, INFO, {"CLIENT", "CIPHER", "IPADDRESS", "PORT"}},
        {2000143, INFO, {"USER", "METHOD", "KEY", "IPADDRESS", "PORT"}},
        {2000150, INFO, {"PORT", "PREFIX"}},
        {2000650, INFO, {"HOOK", "EVENT", "OUTPUT"}},
        {2000720, INFO, {"SHARE", "USER", "PATH", "IPADDRESS", "PORT"}},
        {2000721, INFO, {"SHARE", "USER", "PATH", "KIND", "CALLER"}},
        {2000722, INFO, {"SHARE", "USER", "CALLER"}},
        {2000760, INFO, {"USER", "GROUPS", "IPADDRESS", "PORT"}},
        {2000762, INFO, {"USER", "GROUPS"}},
        {2000763, INFO, {"USER", "FIELDS", "IPADDRESS", "PORT"}},
        {2000770, INFO, {"STORE", "LOCATION", "UPLOAD"}},
        {2000790, INFO, {"NAME", "FINGERPRINT", "NOT_AFTER", "RENEWED_BY"}},
        {3000001, WARN, {"IPADDRESS", "PORT", "USER_NUMBER"}},
        {3000002, WARN, {"USER", "IPADDRESS", "PORT"}},
        {3000003, WARN, {"USER", "PATH", "IPADDRESS", "PORT"}},
        {3000004, WARN, {"METHOD", "USER", "FILE", "TIMEOUT", "IPADDRESS", "PORT"}},
        {3000005, WARN, {"USER", "TIMEOUT", "IPADDRESS", "PORT"}},
        {3000006, WARN, {"METHOD", "USER", "FILE", "BYTES", "IPADDRESS", "PORT"}},
        {3000007, WARN, {"METHOD", "USER", "FILE", "BYTES", "REASON", "ERROR", "IPADDRESS", "PORT"}},
        {3000012, WARN, {"METHOD", "USER", "REASON", "IPADDRESS", "PORT"}},
        {3000013, WARN, {"METHOD", "USER", "CODE", "IPADDRESS", "PORT"}},
        {3000014, WARN, {"FILE", "COUNT"}},
        {3000015, WARN, {"LIMIT", "IPADDRESS", "PORT"}},
        {3000016, WARN, {"METHOD", "USER", "FILE", "REASON", "IPADDRESS", "PORT"}},
        {3000017, WARN, {"SCOPE", "COUNT", "SINCE"}},
        {3000018, WARN, {"SCOPE", "COUNT", "SINCE"}},
        {3000019, WARN, {"FILE"}},
        {3000035, WARN, {"FILE", "REASON"}},
        {3000036, WARN, {"FILE", "SUBJECT", "EXPIRY", "DAYS", "FINGERPRINT"}},
        {3000040, WARN, {"FILE", "REASON"}},
        {3000041, WARN, {"PORT", "RUNNING_PORT"}},
        {3000042, WARN, {"FILE", "SETTING", "VALUE"}},
        {3000050, WARN, {"PORT", "REASON"}},
        {3000060, WARN, {"CONNECTION", "REASON", "IPADDRESS", "PORT"}},
        {3000061, WARN, {"USER", "OPERATION", "COMMAND", "PATH", "IPADDRESS", "PORT"}},
        {3000062, WARN, {"USER", "COMMAND", "FILE", "BYTES", "QUOTA", "IPADDRESS", "PORT"}},
        {3000063, WARN, {"USER", "IPADDRESS", "PORT"}},
        {3000064, WARN, {"USER", "EXPIRES", "IPADDRESS", "PORT"}},
        {3000065, WARN, {"USER", "IPADDRESS", "PORT"}},
        {3000066, WARN, {"USER", "LIMIT", "IPADDRESS", "PORT"}},
        {3000780, WARN, {"USER", "PROTOCOL", "IPADDRESS", "PORT"}},
        {3000781, WARN, {"USER", "LEFT", "IPADDRESS", "PORT"}},
        {3000070, WARN, {"PLACE", "REASON"}},
        {3000071, WARN, {"METHOD", "PATH", "CALLER", "CODE", "REASON"}},
        {3000080, WARN, {"ADDRESS", "SCORE", "CAUSES", "UNTIL", "REPEAT"}},
        {3000081, WARN, {"IPADDRESS", "PORT", "LIMIT"}},
        {3000082, WARN, {"USER", "COUNT", "UNTIL", "IPADDRESS", "PORT"}},
        {3000090, WARN, {"STORE", "REASON"}},
        {3000091, WARN, {"SECONDS"}},
        {3000092, WARN, {"STORE", "REASON"}},
        {3000093, WARN, {"FROM", "TO", "REASON"}},
        {3000094, WARN, {"USER", "COMMAND", "FILE", "BYTES", "IPADDRESS", "PORT"}},
        {3000100, WARN, {"USER", "DIR", "IPADDRESS", "PORT"}},
        {3000102, WARN, {"FILE", "WRITTEN"}},
        {3000110, WARN, {"SECONDS", "SESSIONS"}},
        {3000111, WARN, {"SESSIONS"}},
        {3000140, WARN, {"PORT", "REASON"}},
        {3000141, WARN, {"USER", "REQUEST", "IPADDRESS", "PORT"}},
        {3000142, WARN, {"USER", "IPADDRESS", "PORT"}},
        {3000143, WARN, {"CLIENT", "IPADDRESS", "PORT"}},
        {3000150, WARN, {"PORT", "REASON"}},
        {3000650, WARN, {"HOOK", "EVENT", "PATH", "REASON"}},
        {3000651, WARN, {"EVENT", "PATH", "HOOKS"}},
        {3000652, WARN, {"REASON"}},
        {3000653, WARN, {"USER", "COMMAND", "PATH", "REASON", "IPADDRESS", "PORT"}},
        {3000654, WARN, {"EVENT", "PATH", "QUEUED", "BOUND", "HOOKS"}},
        {3000655, WARN, {"HOOK", "EVENT", "ID", "PATH", "ATTEMPTS", "REASON"}},
        {3000720, WARN, {"SHARE", "REASON", "IPADDRESS", "PORT"}},
        {3000721, WARN, {"USER", "REASON", "IPADDRESS", "PORT"}},
        {3000740, WARN, {"USER", "STORAGE", "REASON", "IPADDRESS", "PORT"}},
        {3000741, WARN, {"USER", "STORAGE", "REASON"}},
        {3000760, WARN, {"USER", "REASON", "IPADDRESS", "PORT"}},
        {3000761, WARN, {"USER", "ACCOUNT", "IPADDRESS", "PORT"}},
        {3000762, WARN, {"SERVERS"}},
        {3000763, WARN, {"USER", "REASON", "IPADDRESS", "PORT"}},
        {3000770, WARN, {"STORE", "LOCATION", "UPLOAD", "REASON"}},
        {3000771, WARN, {"FILE", "REASON"}},
        {3000790, WARN, {"NAME", "FINGERPRINT", "REASON"}},
        {4000002, ERROR, {}},
        {4000003, ERROR, {"PORT"}},
        {4000004, ERROR, {"FILE"}},
        {4000005, ERROR, {"ID", "NAME", "CODE"}},
        {4000006, ERROR, {"FILE", "REASON"}},
        {4000007, ERROR, {"FILE", "REASON"}},
        {4000008, ERROR, {"REASON"}},
        {4000080, ERROR, {"ADDRESS"}},
        {4000100, ERROR, {"ID", "NAME", "ADDRESS"}},
    };
    return table;
}

// The keys between percent signs in a text.
std::set<std::string> placeholders(const std::string& text)
{
    // For "[%IPADDRESS%:%PORT%]" the first pair of signs is at 1 and 11, which gives IPADDRESS;
    // the search goes on at 12, finds the pair at 13 and 18 and gives PORT. A key used twice is
    // held once, as this is a set.
    std::set<std::string> keys;
    std::size_t at = 0;
    while ((at = text.find('%', at)) != std::string::npos) {
        const std::size_t end = text.find('%', at + 1);
        // A last sign without a partner ends the search and adds no key, so a text such as "100%"
        // gives an empty set.
        if (end == std::string::npos) break;
        // Two signs side by side give an empty key, which no row of the table allows. A plain
        // percent sign before a key is paired with that key's opening sign: "50% %PATH%" gives one
        // key of a single blank, and the test fails on it.
        keys.insert(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return keys;
}

}  // namespace

// Equal sizes together with one match for each row make the table and the catalogue the same set
// of numbers. A message added to the catalogue alone fails on the size; one number written twice
// in place of another keeps the size but is found 2 times, and the other 0 times.
TEST(Catalogue, HoldsEveryNumberOnceWithItsLevelAndOnlyItsOwnKeys)
{
    orva3::data::DataLogMessageList catalogue;
    // The path has to be set before load, because the reader is given nothing but the catalogue
    // object and takes the file's name from it.
    catalogue.setFullPathName(distPath("appData/cnf/LogMessage.xml"));
    orva3::access::AccessXmlLogMessage reader;
    reader.load(&catalogue);
    const std::vector<orva3::data::DataLogMessage>& messages = catalogue.getMessages();
    // An assertion that stops the test: with a catalogue that did not load, the loop would
    // otherwise report a failure for each row of the table.
    ASSERT_EQ(entries().size(), messages.size());
    for (const Entry& entry : entries()) {
        int found = 0;
        for (const orva3::data::DataLogMessage& message : messages) {
            // The inner loop runs on after a match instead of stopping, since a second message
            // with the same number has to be counted too.
            if (message.getCode() != entry.code) continue;
            ++found;
            EXPECT_EQ(entry.level, message.getLogging()) << entry.code;
            EXPECT_FALSE(message.getContents().empty()) << entry.code;
            const std::set<std::string> allowed(entry.keys.begin(), entry.keys.end());
            for (const std::string& key : placeholders(message.getContents()))
                EXPECT_TRUE(allowed.count(key) == 1) << entry.code << " uses " << key;
        }
        // 0 means that the number is missing from the catalogue, 2 or more that it stands there
        // repeatedly.
        EXPECT_EQ(1, found) << entry.code;
    }
}

// The failure-rule kinds call a download "ファイル受信" and an upload
// "ファイル送信" (the client's view); the transfer records must not use the
// same words for the other direction, so they use neither.
TEST(Catalogue, TransferRecordsNameTheirDirectionWithoutReceiveOrSend)
{
    orva3::data::DataLogMessageList catalogue;
    catalogue.setFullPathName(distPath("appData/cnf/LogMessage.xml"));
    orva3::access::AccessXmlLogMessage reader;
    reader.load(&catalogue);
    // Gives a copy of the first text with the number, or an empty string when the number is not
    // there. The caller has to check for the empty one, because a search for a forbidden word in
    // an empty text would succeed.
    const auto textOf = [&catalogue](int code) {
        for (const orva3::data::DataLogMessage& message : catalogue.getMessages())
            if (message.getCode() == code) return message.getContents();
        return std::string();
    };
    for (const int code : {2000013, 2000014, 2000017, 3000006, 3000007}) {
        const std::string text = textOf(code);
        // Comes before the two word checks for that reason: without it a number missing from the
        // catalogue would pass both.
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(std::string::npos, text.find("受信")) << code;
        EXPECT_EQ(std::string::npos, text.find("送信")) << code;
    }
    // Leaving out the two forbidden words is not enough, as a text could then name no direction at
    // all. These two lines fix the words that are used instead, 2000013 for the upload and 2000014
    // for the download.
    EXPECT_NE(std::string::npos, textOf(2000013).find("アップロード"));
    EXPECT_NE(std::string::npos, textOf(2000014).find("ダウンロード"));
}

// A log watcher (fail2ban) acts on one line: every record of a session's
// failure or refusal names the client's address and port in it.
TEST(Catalogue, EveryFailureAndRefusalOfASessionNamesTheClient)
{
    orva3::data::DataLogMessageList catalogue;
    catalogue.setFullPathName(distPath("appData/cnf/LogMessage.xml"));
    orva3::access::AccessXmlLogMessage reader;
    reader.load(&catalogue);
    // The list is kept by hand: a new record of a session's failure or refusal is checked here
    // only after its number has been added, even when its row in the table above already has the
    // address and port keys.
    const int sessionRecords[] = {2000007, 2000020, 2000021, 3000001, 3000002, 3000003, 3000004, 3000005,
                                  3000006, 3000007, 3000012, 3000013, 3000015, 3000016, 3000060, 3000653};
    for (const int code : sessionRecords) {
        // Stays empty when the number is not in the catalogue, so the search for the address below
        // fails and the message shows the code with nothing after it.
        std::string text;
        for (const orva3::data::DataLogMessage& message : catalogue.getMessages())
            if (message.getCode() == code) text = message.getContents();
        // The whole form with its brackets and colon is asked for, not just the two keys, so that
        // one pattern of a watcher fits each of these records. A text with "%IPADDRESS% %PORT%"
        // would fail.
        EXPECT_NE(std::string::npos, text.find("[%IPADDRESS%:%PORT%]")) << code << ": " << text;
        // A line break in the text would put the address and the rest of the record on different
        // lines; either CR or LF counts as one.
        EXPECT_EQ(std::string::npos, text.find_first_of("\r\n")) << code << " is one line";
    }
}

// Runs on the shipped files alone. The key file is named first, then loaded by initialize, and
// only then is the level read; a failed initialize stops the test there.
TEST(Catalogue, DistributedLogLevelIsInfo)
{
    orva3::type::Password::setKeyFile(distPath("appData/cnf/OrvaPasswordKey.txt"));
    ASSERT_TRUE(orva3::type::Password::initialize());
    // The name is five characters long with a blank at its end, so a comparison with "INFO" would
    // fail.
    EXPECT_EQ("INFO ", UtilityServer::getLogLevelNameOf(distPath("appData/cnf/OrvaLogLevel.txt")));
}
