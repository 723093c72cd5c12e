#include "OperationNames.h"

#include <win32/codepage.h>

using orva3::session::SessionPolicy;

namespace {

// In the order of SessionPolicy's bits: what the window shows beside each
// tick, then the records' word.
struct Name {
    const char* shown;
    const char* english;
};
constexpr Name NAMES[] = {
    {"一覧", "list"},           {"ダウンロード", "download"}, {"アップロード", "upload"},
    {"上書き", "overwrite"},    {"追記・再開", "append"},     {"削除", "delete"},
    {"名前変更", "rename"},     {"フォルダ作成", "mkdir"},    {"フォルダ削除", "rmdir"},
};
constexpr int NAME_COUNT = sizeof NAMES / sizeof NAMES[0];
const char* const NONE_SHOWN = "なし";
const char* const NONE_ENGLISH = "none";

// The text's characters, a double-byte one whole: a byte of a separator's
// code may trail another character's lead byte.
std::vector<std::string> charactersOf(const std::string& text)
{
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        const bool wide = win32::cp932::isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
        characters.push_back(text.substr(i, wide ? 2 : 1));
        i += wide ? 2 : 1;
    }
    return characters;
}

bool isSeparator(const std::string& c) { return c == "," || c == "、" || c == "，"; }
bool isBlank(const std::string& c) { return c == " " || c == "\t" || c == "　"; }

// The words between the separators (none: the whole text), blanks around
// each left out.
std::vector<std::string> wordsOf(const std::string& text, bool separated = true)
{
    std::vector<std::string> words(1);
    std::string blanks;  // inside a word they stay, at its ends they go
    for (const std::string& c : charactersOf(text)) {
        if (separated && isSeparator(c)) {
            words.emplace_back();
            blanks.clear();
        } else if (isBlank(c)) {
            if (!words.back().empty()) blanks += c;
        } else {
            words.back() += blanks + c;
            blanks.clear();
        }
    }
    return words;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The bit a word names; 0 for "none" and the empty word, -1 for no name.
int bitOf(const std::string& word)
{
    const std::string lower = lowerAscii(word);
    if (word.empty() || lower == NONE_ENGLISH || word == NONE_SHOWN) return 0;
    for (int index = 0; index < NAME_COUNT; ++index)
        if (word == NAMES[index].shown || lower == NAMES[index].english) return 1 << index;
    return -1;
}

std::string joined(const char* Name::*which, const char* none, const char* between)
{
    std::string text;
    for (const Name& name : NAMES) text += std::string(name.*which) + between;
    return text + none;
}

}  // namespace

namespace OperationNames {

const char* shown(int operation)
{
    for (int index = 0; index < NAME_COUNT; ++index)
        if (operation == (1 << index)) return NAMES[index].shown;
    return "";
}

bool parse(const std::string& text, int& operations)
{
    int bits = 0;
    for (const std::string& word : wordsOf(text)) {
        const int bit = bitOf(word);
        if (bit < 0) return false;
        bits |= bit;
    }
    operations = bits;
    return true;
}

bool isName(const std::string& text)
{
    const std::vector<std::string> words = wordsOf(text);
    return words.size() == 1 && !words.front().empty() && bitOf(words.front()) >= 0;
}

std::string shownList(int operations)
{
    std::string text;
    for (int index = 0; index < NAME_COUNT; ++index)
        if ((operations & (1 << index)) != 0) text += (text.empty() ? "" : "、") + std::string(NAMES[index].shown);
    return text.empty() ? std::string(NONE_SHOWN) : text;
}

std::string acceptedJapanese()
{
    return joined(&Name::shown, NONE_SHOWN, "、");
}

std::string acceptedEnglish()
{
    return joined(&Name::english, NONE_ENGLISH, ", ");
}

bool parseRule(const std::string& line, SessionPolicy::FolderRule& rule)
{
    // A path may not hold "=" (rulePath refuses it): the last one divides.
    const std::size_t equals = line.rfind('=');
    if (equals == std::string::npos) return false;
    SessionPolicy::FolderRule read;
    read.path = SessionPolicy::rulePath(wordsOf(line.substr(0, equals), false).front());
    if (read.path.empty() || !parse(line.substr(equals + 1), read.allowed)) return false;
    rule = read;
    return true;
}

std::vector<std::string> ruleLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

bool parseRules(const std::string& text, std::vector<SessionPolicy::FolderRule>& rules)
{
    std::vector<SessionPolicy::FolderRule> read;
    for (const std::string& line : ruleLines(text)) {
        SessionPolicy::FolderRule rule;
        if (!parseRule(line, rule)) return false;
        read.push_back(rule);
    }
    rules = read;
    return true;
}

std::string keptRules(const std::string& text)
{
    std::string kept;
    for (std::string line : ruleLines(text)) {
        // A rule the server reads as it stands stays as it was written.
        SessionPolicy::FolderRule rule;
        if (SessionPolicy::readRules(line).empty() && parseRule(line, rule)) line = SessionPolicy::writeRules({rule});
        kept += (kept.empty() ? "" : "\n") + line;
    }
    return kept;
}

}  // namespace OperationNames
