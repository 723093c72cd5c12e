// The administration's texts in Japanese: how a row's parts carry over,
// and which texts a Japanese page would show in English. The refusals are
// found in the sources where they are written (the message of each
// refuseAdmin, refuseInput, refuse, AdminError, ApiResponse::error and
// refusal), as the text they make with "{}" for each part computed; a new
// one fails the test, named, until its Japanese row is added to
// AdminTextsJapanese.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../../records/AccountFields.h"
#include "../../records/FailureFields.h"
#include "../../records/ObjectStoreSettings.h"
#include "../../records/SettingsFiles.h"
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
        {"ApiResponse::error(", 1}, {"refusal(", 1}};
    std::map<std::string, std::string> found;
    const std::filesystem::path programs = std::filesystem::path(ORVA_SOURCE_DIR) / "programs" / "OrvaFtpServer";
    for (const char* folder : {"administration", "api", "console"}) {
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
