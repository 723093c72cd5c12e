#include "AdminTexts.h"

#include <algorithm>
#include <unordered_map>

#include <win32/codepage.h>

namespace AdminTexts {

namespace {

// A hole of a pattern: "{}" carries its part as it stands, "{~}" puts it
// in the language too when it is a row's text.
const std::string CARRIED = "{}";
const std::string WORDED = "{~}";

std::size_t nextHole(const std::string& pattern, std::size_t at, std::size_t& size)
{
    const std::size_t carried = pattern.find(CARRIED, at), worded = pattern.find(WORDED, at);
    size = worded < carried ? WORDED.size() : CARRIED.size();
    return std::min(carried, worded);
}

// The pattern's fixed texts around its holes, and whether each hole is worded.
std::vector<std::string> literalsOf(const std::string& pattern, std::vector<bool>* worded = nullptr)
{
    std::vector<std::string> literals;
    std::size_t at = 0, size = 0;
    for (std::size_t hole; (hole = nextHole(pattern, at, size)) != std::string::npos; at = hole + size) {
        literals.push_back(pattern.substr(at, hole - at));
        if (worded != nullptr) worded->push_back(size == WORDED.size());
    }
    literals.push_back(pattern.substr(at));
    return literals;
}

// The literals from index on (each after a part) match text from at:
// each part as short as lets the rest match, and never empty.
bool partsFrom(const std::vector<std::string>& literals, std::size_t index, const std::string& text, std::size_t at,
               std::vector<std::string>& parts)
{
    const std::string& literal = literals[index];
    if (index + 1 == literals.size()) {
        if (text.size() < at + literal.size() + 1 ||
            text.compare(text.size() - literal.size(), literal.size(), literal) != 0)
            return false;
        parts.push_back(text.substr(at, text.size() - literal.size() - at));
        return true;
    }
    for (std::size_t found = text.find(literal, at + 1); found != std::string::npos;
         found = text.find(literal, found + 1)) {
        parts.push_back(text.substr(at, found - at));
        if (partsFrom(literals, index + 1, text, found + literal.size(), parts)) return true;
        parts.pop_back();
    }
    return false;
}

bool matchFrom(const std::vector<std::string>& literals, const std::string& text, std::vector<std::string>& parts)
{
    if (literals.size() == 1) return text == literals[0];
    return text.compare(0, literals[0].size(), literals[0]) == 0 && partsFrom(literals, 1, text, literals[0].size(), parts);
}

// The table's Japanese is written as every text of the sources is
// (Shift_JIS); the pages read UTF-8.
std::string utf8Of(const char* sjis)
{
    std::string utf8;
    return win32::cp932::toUtf8(sjis, utf8) ? utf8 : std::string(sjis);
}

// One direction of the table: whole texts looked up at once, the patterns
// tried those with the most fixed text first (the most particular).
class Direction {
public:
    explicit Direction(bool toJapanese)
    {
        for (const Row& row : rows()) {
            const std::string from = utf8Of(toJapanese ? row.english : row.japanese);
            const std::string to = utf8Of(toJapanese ? row.japanese : row.english);
            Pattern pattern {from, to, {}, {}, row.english};
            // The Japanese marks no hole: the English row's say which part is worded.
            std::vector<bool> worded;
            literalsOf(row.english, &worded);
            pattern.literals = literalsOf(from);
            pattern.worded = worded;
            if (pattern.literals.size() == 1) {
                whole.emplace(from, to);
                byEnglish.emplace(row.english, -1);
                wholeById.emplace(row.english, to);
            } else {
                patterns.push_back(std::move(pattern));
            }
        }
        std::stable_sort(patterns.begin(), patterns.end(), [](const Pattern& a, const Pattern& b) {
            return fixedSize(a) > fixedSize(b);
        });
        for (std::size_t i = 0; i < patterns.size(); ++i) byEnglish.emplace(patterns[i].english, static_cast<long>(i));
    }

    // A part of a worded hole is put in the language too when it is a
    // row's text: "the download limit", "0 to 1048576" (not deeper, so
    // that no value is taken apart); any other part is carried as it is.
    std::string translate(const std::string& text, int depth = 0) const
    {
        const auto found = whole.find(text);
        if (found != whole.end()) return found->second;
        for (const Pattern& pattern : patterns) {
            std::vector<std::string> parts;
            if (matchFrom(pattern.literals, text, parts)) return fill(pattern, parts, depth);
        }
        return text;
    }

    // The row that takes the text: its English (the message's id) and parts.
    Message messageOf(const std::string& text) const
    {
        const auto found = whole.find(text);
        if (found != whole.end()) return {found->first, {}};
        for (const Pattern& pattern : patterns) {
            std::vector<std::string> parts;
            if (matchFrom(pattern.literals, text, parts)) return {pattern.english, parts};
        }
        return {"", {text}};
    }

    // The row of the id (its English) in this direction's language, its
    // parts filled in; false when no row has the id.
    bool renderOf(const std::string& id, const std::vector<std::string>& parts, std::string& made) const
    {
        const auto byId = byEnglish.find(id);
        if (byId == byEnglish.end()) return false;
        if (byId->second < 0) {
            made = wholeById.at(id);
            return true;
        }
        made = fill(patterns[static_cast<std::size_t>(byId->second)], parts, 0);
        return true;
    }


private:
    struct Pattern {
        std::string from;
        std::string to;
        std::vector<std::string> literals;
        std::vector<bool> worded;  // by the English row's holes, in order
        std::string english;       // the row's English, its message's id
    };

    std::string fill(const Pattern& pattern, const std::vector<std::string>& parts, int depth) const
    {
        std::string made;
        std::size_t at = 0, size = 0, part = 0;
        for (std::size_t hole; (hole = nextHole(pattern.to, at, size)) != std::string::npos; at = hole + size) {
            made += pattern.to.substr(at, hole - at);
            if (part >= parts.size()) continue;
            const bool worded = part < pattern.worded.size() && pattern.worded[part];
            made += worded && depth < 1 ? translate(parts[part], depth + 1) : parts[part];
            ++part;
        }
        return made + pattern.to.substr(at);
    }

    static std::size_t fixedSize(const Pattern& pattern)
    {
        std::size_t size = 0;
        for (const std::string& literal : pattern.literals) size += literal.size();
        return size;
    }

    std::unordered_map<std::string, std::string> whole;
    std::vector<Pattern> patterns;
    // By a row's English, the message's id: its pattern's index, -1 for a
    // whole text (its words in wholeById).
    std::unordered_map<std::string, long> byEnglish;
    std::unordered_map<std::string, std::string> wholeById;
};

}  // namespace

bool matches(const std::string& pattern, const std::string& text, std::vector<std::string>& parts)
{
    parts.clear();
    return matchFrom(literalsOf(pattern), text, parts);
}

namespace {

const Direction& toJapanese()
{
    static const Direction direction(true);
    return direction;
}

const Direction& toEnglish()
{
    static const Direction direction(false);
    return direction;
}

}  // namespace

std::string japanese(const std::string& english)
{
    return toJapanese().translate(english);
}

std::string english(const std::string& japanese)
{
    return toEnglish().translate(japanese);
}

Message messageOf(const std::string& english)
{
    return toJapanese().messageOf(english);
}

std::string render(const std::string& language, const Message& message)
{
    if (message.id.empty()) return message.arguments.empty() ? std::string() : message.arguments[0];
    std::string made;
    if (language == "ja" && toJapanese().renderOf(message.id, message.arguments, made)) return made;
    // English: the row's own words, its holes filled as they stand.
    made.clear();
    std::size_t at = 0, size = 0, part = 0;
    for (std::size_t hole; (hole = nextHole(message.id, at, size)) != std::string::npos; at = hole + size) {
        made += message.id.substr(at, hole - at);
        if (part < message.arguments.size()) made += language == "ja" ? message.arguments[part] : english(message.arguments[part]);
        ++part;
    }
    return made + message.id.substr(at);
}

std::string in(const std::string& language, const std::string& text)
{
    return language == "ja" ? japanese(text) : english(text);
}

}  // namespace AdminTexts
