// The administration's texts in Japanese: how a row's parts carry over,
// and which texts a Japanese page would show in English. The refusals are
// found in the sources where they are written (the message of each
// refuseAdmin, refuseInput, refuse, AdminError, ApiResponse::error and
// refusal), as the text they make with "{}" for each part computed; a new
// one fails the test, named, until its Japanese row is added to
// AdminTextsJapanese.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../../hooks/HookFields.h"
#include "../../records/AccountFields.h"
#include "../../records/FailureFields.h"
#include "../../records/ObjectStoreSettings.h"
#include "../../records/SettingsFiles.h"
#include "../AdminError.h"
#include "../AdminTexts.h"
#include "../AdminWords.h"

namespace {

// The sources' Japanese (Shift_JIS, as every text here is) as the pages read it.
std::string utf8(const char* sjis)
{
    return AdminWords::toShown(sjis);
}

// The holes of a row's text, "{}" and "{~}" alike.
std::size_t holes(const std::string& text)
{
    std::size_t count = 0;
    for (const char* hole : {"{}", "{~}"})
        for (std::size_t at = text.find(hole); at != std::string::npos; at = text.find(hole, at + 2)) ++count;
    return count;
}

// A scanner of one C++ expression: the message argument of a call, as the
// texts it makes ("{}" for whatever is not a string literal; both texts of
// a "?:" between literals).
class MessageScanner {
public:
    explicit MessageScanner(const std::string& source) : source(source) {}

    // The arguments of the call whose "(" is at open, split at the top
    // level's commas (string literals and nested brackets kept whole).
    std::vector<std::string> arguments(std::size_t open) const
    {
        std::vector<std::string> found;
        int depth = 0;
        std::size_t start = open + 1;
        for (std::size_t at = open; at < source.size(); ++at) {
            const char c = source[at];
            if (c == '"' || c == '\'') {
                at = literalEnd(at);
                continue;
            }
            if (c == '(' || c == '{' || c == '[') ++depth;
            if (c == ')' || c == '}' || c == ']') {
                if (--depth == 0) {
                    found.push_back(source.substr(start, at - start));
                    break;
                }
            }
            if (c == ',' && depth == 1) {
                found.push_back(source.substr(start, at - start));
                start = at + 1;
            }
        }
        return found;
    }

    // The texts an expression makes: its "+" operands in turn, literals as
    // they stand and the rest as "{}".
    static std::vector<std::string> texts(const std::string& expression)
    {
        const std::vector<std::string> branches = topLevel(expression, '?');
        if (branches.size() == 2) {
            const std::vector<std::string> choices = topLevel(branches[1], ':');
            if (choices.size() == 2) {
                std::vector<std::string> both = texts(choices[0]);
                for (const std::string& text : texts(choices[1])) both.push_back(text);
                return both;
            }
        }
        std::string made;
        for (const std::string& operand : topLevel(expression, '+')) {
            std::string literal;
            if (literalOf(operand, literal))
                made += literal;
            else if (made.size() < 2 || made.compare(made.size() - 2, 2, "{}") != 0)
                made += "{}";
        }
        return {made};
    }

private:
    std::size_t literalEnd(std::size_t at) const
    {
        const char quote = source[at];
        for (++at; at < source.size() && source[at] != quote; ++at)
            if (source[at] == '\\') ++at;
        return at;
    }

    // The expression's parts at the top level, split at the character.
    static std::vector<std::string> topLevel(const std::string& expression, char split)
    {
        std::vector<std::string> parts;
        int depth = 0;
        std::size_t start = 0;
        for (std::size_t at = 0; at < expression.size(); ++at) {
            const char c = expression[at];
            if (c == '"' || c == '\'') {
                for (++at; at < expression.size() && expression[at] != c; ++at)
                    if (expression[at] == '\\') ++at;
                continue;
            }
            if (c == '(' || c == '{' || c == '[') ++depth;
            if (c == ')' || c == '}' || c == ']') --depth;
            // "::" is a scope, never the ":" of a "?:".
            if (split == ':' && c == ':' && ((at + 1 < expression.size() && expression[at + 1] == ':') ||
                                             (at > 0 && expression[at - 1] == ':')))
                continue;
            if (c == split && depth == 0) {
                parts.push_back(expression.substr(start, at - start));
                start = at + 1;
            }
        }
        parts.push_back(expression.substr(start));
        return parts;
    }

    // An operand that is only string literals ("a" "b", std::string("a")):
    // their text, unescaped.
    static bool literalOf(const std::string& operand, std::string& text)
    {
        std::string rest = operand;
        const std::string wrapper = "std::string(";
        const std::size_t first = rest.find_first_not_of(" \t\n");
        if (first == std::string::npos) return false;
        rest = rest.substr(first);
        if (rest.compare(0, wrapper.size(), wrapper) == 0) {
            const std::size_t close = rest.rfind(')');
            rest = rest.substr(wrapper.size(), close - wrapper.size());
        }
        text.clear();
        bool any = false;
        for (std::size_t at = 0; at < rest.size(); ++at) {
            const char c = rest[at];
            if (c == ' ' || c == '\t' || c == '\n') continue;
            if (c != '"') return false;
            any = true;
            for (++at; at < rest.size() && rest[at] != '"'; ++at) {
                if (rest[at] == '\\' && at + 1 < rest.size()) ++at;
                text += rest[at];
            }
        }
        return any;
    }

    const std::string& source;
};

// The refusals the administration, the API and the console write: each
// as its text with "{}" for its parts, and where it is written.
std::map<std::string, std::string> writtenRefusals()
{
    // The calls, and the argument that holds the message.
    const std::vector<std::pair<std::string, std::size_t>> calls = {
        {"refuseAdmin(", 1}, {"AdminError(AdminRefusal::", 1}, {"refuseInput(", 0}, {"refuse(", 0},
        {"ApiResponse::error(", 1}, {"refusal(", 1}, {"naming(", 1}};
    std::map<std::string, std::string> found;
    const std::filesystem::path programs = std::filesystem::path(ORVA_SOURCE_DIR) / "programs" / "OrvaFtpServer";
    for (const char* folder : {"administration", "api", "console", "hooks"}) {
        for (const auto& entry : std::filesystem::directory_iterator(programs / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            std::ifstream file(entry.path());
            std::stringstream read;
            read << file.rdbuf();
            const std::string source = read.str();
            const MessageScanner scanner(source);
            for (const auto& [call, index] : calls) {
                for (std::size_t at = source.find(call); at != std::string::npos; at = source.find(call, at + 1)) {
                    // A whole name only: "refuse(" is no part of "mustRefuse(".
                    if (at > 0 && (std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_'))
                        continue;
                    const std::size_t open = source.find('(', at);
                    const std::vector<std::string> arguments = scanner.arguments(open);
                    if (arguments.size() <= index) continue;
                    for (const std::string& text : MessageScanner::texts(arguments[index]))
                        if (text.find_first_not_of("{}") != std::string::npos)
                            found.emplace(text, entry.path().filename().string());
                }
            }
        }
    }
    return found;
}

// Whether a text written with "{}" for its parts has its Japanese row: a
// row's own text, or one whose pattern takes the text (a "{}" standing for
// a part of a row's "{}").
bool hasJapanese(const std::string& english)
{
    for (const AdminTexts::Row& row : AdminTexts::rows()) {
        std::vector<std::string> parts;
        if (english == row.english || AdminTexts::matches(row.english, english, parts)) return true;
    }
    return false;
}

}  // namespace

TEST(AdminTexts, RowsCarryTheirPartsOverIntoJapanese)
{
    // A value stays as it stands; a part that is itself a row's text is put
    // in Japanese; a text no row matches is left in English.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no account carl", utf8("アカウント carl はありません")},
        {"the rule 4 was changed by another administrator since version 2 was read: it is at version 3; nothing changed",
         utf8("ルール 4 は、バージョン 2 を読んだ後に他の管理者が変更しました（現在はバージョン 3）。何も変更していません")},
        {"the download limit must be from 0 to 1048576: 2000000",
         utf8("ダウンロード制限は 0～1048576 の範囲で指定してください：2000000")},
        {"a refusal written today, before its row", "a refusal written today, before its row"},
        {"", ""},
    };
    for (const auto& [english, japanese] : cases) EXPECT_EQ(AdminTexts::japanese(english), japanese) << english;
    EXPECT_EQ(AdminTexts::english(utf8("ログイン失敗×3")), utf8("failed logins ×3"));
    // A name is a value even when it reads as a row's text.
    EXPECT_EQ(AdminTexts::japanese("no account administrator"), utf8("アカウント administrator はありません"));
    EXPECT_EQ(AdminTexts::in("en", utf8("管理者")), "administrator");
    EXPECT_EQ(AdminTexts::in("ja", "at once"), utf8("即時"));
    EXPECT_EQ(AdminTexts::in("en", "at once"), "at once");
}

TEST(AdminTexts, PatternsMatchWholeTextsWithNoEmptyPart)
{
    std::vector<std::string> parts;
    EXPECT_TRUE(AdminTexts::matches("{} must be from {}: {}", "the port must be from 1 to 65535: 0", parts));
    EXPECT_EQ(parts, (std::vector<std::string> {"the port", "1 to 65535", "0"}));
    EXPECT_FALSE(AdminTexts::matches("no account {}", "no account ", parts));
    EXPECT_FALSE(AdminTexts::matches("no account {}", "there is no account x", parts));
    EXPECT_FALSE(AdminTexts::matches("no rule {}", "no rule 3 here", parts) && parts.size() != 1);
}

TEST(AdminTexts, EveryRowHasAsManyPartsInBothLanguages)
{
    std::set<std::string> seen;
    for (const AdminTexts::Row& row : AdminTexts::rows()) {
        EXPECT_EQ(holes(row.english), holes(utf8(row.japanese))) << row.english;
        EXPECT_TRUE(seen.insert(row.english).second) << "twice: " << row.english;
    }
}

// The list of refusals a Japanese page would show in English: each needs
// its row in AdminTextsJapanese.cpp.
TEST(AdminTexts, EveryRefusalWrittenHasItsJapanese)
{
    const std::map<std::string, std::string> refusals = writtenRefusals();
    ASSERT_GT(refusals.size(), 40U) << "the sources' refusals were not found";
    std::string missing;
    for (const auto& [text, file] : refusals)
        if (!hasJapanese(text)) missing += "    {\"" + text + "\", \"\"},  // " + file + "\n";
    EXPECT_TRUE(missing.empty()) << "refusals with no Japanese row:\n" << missing;
}

// What the settings page shows of every row (its description, default,
// range, effect), and the refusals of every row of the settings and of the
// account and rule fields, with the names they give their values.
TEST(AdminTexts, EverySettingAndFieldShowsInJapanese)
{
    std::set<std::string> missing;
    const auto need = [&](const std::string& text) {
        // A single word is a key or a value, not a sentence ("make-home").
        if (text.find(' ') != std::string::npos && !hasJapanese(text))
            missing.insert(text);
    };
    const auto needRow = [&](const SettingRow& row, bool shown) {
        if (shown) {
            need(row.description);
            if (row.type != SettingType::CHOICE && row.type != SettingType::SWITCH) need(SettingRows::range(row));
            if (row.defaultNote != nullptr) need(row.defaultNote);
            need(SettingRows::effectText(row.effect));
        }
        if (row.adminRefusal != nullptr) need(SettingRows::fill(row.adminRefusal, "{}"));
        if (*row.adminName != '\0') need(row.adminName);
    };
    // An object store's rows are those of every store.
    ObjectStoreSettings::keep("main");
    for (const SettingsFile* file : SettingsFiles::all())
        for (const SettingRow& row : file->rows)
            if (row.adminKey != nullptr) needRow(row, true);
    for (const auto& field : AccountFields::all()) needRow(field.row, false);
    for (const auto& field : FailureFields::all()) needRow(field.row, false);
    std::string listed;
    for (const std::string& text : missing) listed += "    {\"" + text + "\", \"\"},\n";
    EXPECT_TRUE(missing.empty()) << "texts with no Japanese row:\n" << listed;
}

namespace {

// The code points of a UTF-8 text.
std::vector<char32_t> codePoints(const std::string& text)
{
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = size == 1 ? lead : lead & (0x7F >> size);
        for (std::size_t i = 1; i < size && at + i < text.size(); ++i)
            point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        points.push_back(point);
        at += size;
    }
    return points;
}

bool isJapanese(char32_t point)
{
    return (point >= 0x3000 && point <= 0x30FF) || (point >= 0x4E00 && point <= 0x9FFF) ||
           (point >= 0xFF00 && point <= 0xFFEF);
}

// The Japanese characters of an English text ("" when it has none).
std::string japaneseIn(const std::string& english)
{
    for (char32_t point : codePoints(english))
        if (isJapanese(point)) return english;
    return "";
}

// Words a Japanese text writes in Latin letters on purpose: the values
// the administrator types (the API's members and parameters, settings'
// and roles' words, commands of the command line), protocols' and
// standards' names, products and units.
const std::set<std::string> NAMES = {
    // What the administrator types as it stands.
    "on", "off", "log", "security", "file", "limit", "account", "address", "expected", "password", "name",
    "full", "custom", "read", "only", "and", "shares", "accounts", "groups", "rules", "hooks", "bans",
    "settings", "admins", "sessions", "reload", "backup", "kind", "other", "connect", "login", "download",
    "upload", "delete", "rename", "logout", "list", "overwrite", "append", "mkdir", "rmdir", "none", "refused",
    "web", "set", "remove", "change", "add", "admin", "api", "token",
    "group", "ban", "store", "migrate", "site", "keys", "copy", "from", "env", "azure", "access", "key",
    "secret", "local", "object", "shift", "utf", "dc", "example", "com", "files", "net", "id", "realm",
    "sub", "ldap", "ldaps", "external", "https", "http", "host", "bucket", "dbname", "user", "format",
    "orva", "ftpd", "if", "value", "version", "accounts", "ftp", "cnf", "crt", "ssh", "ecdsa", "ed", "rsa",
    "xferlog", "transfers", "jsonl", "ftproot", "libssh", "libpq", "container", "account_key", "oidc",
    "callback", "well", "known", "openid", "configuration", "memberUid", "member", "uniqueMember",
    "sAMAccountName", "posixGroup", "groupOfNames", "groupOfUniqueNames", "dav", "s", "d", "u",
    "password,publickey", "publickey", "keyboard", "interactive", "sftp", "ftps", "partners", "main",
    // Names of products, protocols and the like, capitalised as they are.
    "Linux", "Debian", "Web", "Active", "Directory", "Azure", "Blob", "Storage", "OpenID", "Connect",
    "Shift", "ChaCha", "Poly", "If", "Match", "ETag", "IPv", "KiB", "GiB", "MB", "NAME", "GROUP", "ROLE",
    "Sign", "with",
    // Settings and fields that refusals name by their key (no name of their own).
    "console", "tls", "remaker", "status", "root",
};

// The Latin words of a Japanese text that are not a name, a key, a value
// or a unit: each an English word left in it.
std::set<std::string> englishWordsIn(const std::string& japanese)
{
    std::set<std::string> words;
    // A token: the characters between blanks, commas, brackets, quotes,
    // Japanese characters and their punctuation. One holding a digit or a sign of a key, a path,
    // an option or a URL is a value as typed ("--add-key", "cnf/x.crt",
    // "KEY=VALUE", "%u", "https://...").
    std::string token;
    const auto end = [&]() {
        if (token.empty()) return;
        const bool typed = token.find_first_of("0123456789-_/.=:%@$*{}[]+|") != std::string::npos;
        std::size_t at = 0;
        while (at < token.size()) {
            if (!std::isalpha(static_cast<unsigned char>(token[at]))) {
                ++at;
                continue;
            }
            std::size_t stop = at;
            while (stop < token.size() && std::isalpha(static_cast<unsigned char>(token[stop]))) ++stop;
            const std::string word = token.substr(at, stop - at);
            // An acronym or a name with capitals inside (TLS, IPv4, a
            // record's element such as changeDate), a capital alone (PROT P).
            const bool acronym = (word.size() == 1 && std::isupper(static_cast<unsigned char>(word[0]))) ||
                                 std::any_of(word.begin() + 1, word.end(), [](char c) {
                                     return std::isupper(static_cast<unsigned char>(c));
                                 });
            if (!acronym && !typed && NAMES.count(word) == 0)
                words.insert(word);
            at = stop;
        }
        token.clear();
    };
    for (char32_t point : codePoints(japanese)) {
        if (point < 0x80 && std::string(" \t\n,;()\"'").find(static_cast<char>(point)) == std::string::npos) {
            token += static_cast<char>(point);
        } else {
            end();
        }
    }
    end();
    return words;
}

std::string without(std::string text, const std::string& hole)
{
    for (std::size_t at = text.find(hole); at != std::string::npos; at = text.find(hole)) text.replace(at, hole.size(), " ");
    return text;
}

// Every refusal of the administration as an administrator may meet it:
// those written in the sources ("{}" for what they compute), and those of
// every settings row and record field (the settings, the accounts, the
// failure rules, the hooks) with the field's own name and range.
std::set<std::string> everyRefusal()
{
    std::set<std::string> refusals;
    for (const auto& [text, file] : writtenRefusals()) refusals.insert(text);
    const auto ofRow = [&](const SettingRow& row) {
        const std::string name = *row.adminName != '\0' ? row.adminName : row.element;
        refusals.insert(SettingRows::adminRefusal(row, "7"));
        for (const char* ending : {" is empty", " holds a control character"}) refusals.insert(name + ending);
        refusals.insert(name + " holds a character that Shift_JIS has not: 7");
        refusals.insert(name + " must be an absolute path: 7");
        if (row.type == SettingType::NUMBER) {
            refusals.insert(name + " must be a number from " + SettingRows::range(row) + ": 7");
            refusals.insert(name + " must be from " + SettingRows::range(row) + ": 7");
        }
        if (row.type == SettingType::SWITCH) refusals.insert(name + " must be on or off: 7");
    };
    ObjectStoreSettings::keep("main");
    for (const SettingsFile* file : SettingsFiles::all())
        for (const SettingRow& row : file->rows)
            if (row.adminKey != nullptr) ofRow(row);
    for (const SettingRow& row : HookFields::table().rows) ofRow(row);
    for (const auto& field : AccountFields::all()) ofRow(field.row);
    for (const auto& field : FailureFields::all()) ofRow(field.row);
    return refusals;
}

}  // namespace

// Each refusal is a message of the table: its id and arguments give it
// whole in either language, the Japanese without an English word left in
// it and the English, the words the command line prints, without Japanese.
TEST(AdminTexts, EveryRefusalReadsInOneLanguage)
{
    std::string failures;
    for (const std::string& english : everyRefusal()) {
        const AdminTexts::Message message = AdminTexts::messageOf(english);
        if (message.id.empty()) {
            failures += "no row: " + english + "\n";
            continue;
        }
        const std::string inEnglish = AdminTexts::render("en", message);
        if (inEnglish != english) failures += "English changed: " + english + " -> " + inEnglish + "\n";
        if (!japaneseIn(inEnglish).empty()) failures += "Japanese in English: " + inEnglish + "\n";
        const std::string inJapanese = AdminTexts::render("ja", message);
        std::string left;
        for (const std::string& word : englishWordsIn(without(inJapanese, "{}"))) left += " " + word;
        if (!left.empty()) failures += "English in Japanese (" + left + "): " + english + " -> " + inJapanese + "\n";
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

// Every row of the table, a refusal's or a setting's words, in one
// language each.
TEST(AdminTexts, EveryRowReadsInOneLanguage)
{
    std::string failures;
    for (const AdminTexts::Row& row : AdminTexts::rows()) {
        if (!japaneseIn(row.english).empty()) failures += "Japanese in English: " + std::string(row.english) + "\n";
        std::string left;
        for (const std::string& word : englishWordsIn(without(without(utf8(row.japanese), "{~}"), "{}")))
            left += " " + word;
        if (!left.empty()) failures += "English in Japanese (" + left + "): " + utf8(row.japanese) + "\n";
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

// A refusal carries its message: the id is its row's English, the
// arguments its parts, and a page words it from them.
TEST(AdminTexts, RefusalsCarryTheirMessage)
{
    const AdminError error(AdminRefusal::INPUT, "the URL must be an https:// URL: http://x", "url");
    EXPECT_EQ(error.messageId, "{~} must be {~}: {}");
    EXPECT_EQ(error.arguments, (std::vector<std::string> {"the URL", "an https:// URL", "http://x"}));
    EXPECT_EQ(AdminTexts::render("en", {error.messageId, error.arguments}), error.what());
    EXPECT_EQ(AdminTexts::render("ja", {error.messageId, error.arguments}),
              utf8("URLは https:// の URL で指定してください：http://x"));
    // The lines pages showed before each refusal had its whole row are
    // what the walks above find.
    for (const char* mixed : {"the URLは an https:// URL で指定してください",
                              "a hook runs a command or posts～a URL: one of --command and --url"})
        EXPECT_FALSE(englishWordsIn(utf8(mixed)).empty()) << mixed;
    EXPECT_TRUE(englishWordsIn(utf8("URLは https:// の URL で指定してください：http://x")).empty());
    // A text no row takes is its own single argument, shown as it is.
    const AdminTexts::Message unknown = AdminTexts::messageOf("something new happened");
    EXPECT_EQ(unknown.id, "");
    EXPECT_EQ(AdminTexts::render("ja", unknown), "something new happened");
}
