// Win32 wildcard matching of file names. The pattern is first rewritten the
// way Win32 does before it matches: "?" becomes a question mark that may also
// match nothing before a dot or the end, "*" before a dot becomes a star that
// stops at the name's last dot, and a dot before "?", "*" or the end becomes
// a dot that may also match the end of the name. So "*.*" is every name,
// "*." a name without a dot, "*.txt" a name whose last dot starts ".txt".
#include <string>
#include <vector>

#include "FileInternal.h"
#include "PathLexical.h"

namespace win32::detail {

namespace {

enum class Token { Literal, Star, DosStar, DosQuestion, DosDot };

struct Unit {
    Token token;
    std::string text;  // the character, for a literal
};

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    std::vector<std::size_t> starts = characterStarts(text);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        out.emplace_back(text.substr(starts[i], end - starts[i]));
    }
    return out;
}

std::vector<Unit> compile(std::string_view pattern) {
    std::vector<std::string> chars = characters(pattern);
    std::vector<Unit> units;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        const std::string* next = i + 1 < chars.size() ? &chars[i + 1] : nullptr;
        if (c == "?") {
            units.push_back({Token::DosQuestion, {}});
        } else if (c == "*") {
            units.push_back({(next != nullptr && *next == ".") ? Token::DosStar : Token::Star, {}});
        } else if (c == ".") {
            bool loose = next == nullptr || *next == "?" || *next == "*";
            units.push_back({loose ? Token::DosDot : Token::Literal, c});
        } else {
            units.push_back({Token::Literal, c});
        }
    }
    return units;
}

class Matcher {
public:
    Matcher(const std::vector<Unit>& units, const std::vector<std::string>& name) : units_(units), name_(name) {
        lastDot_ = name_.size();
        for (std::size_t i = name_.size(); i-- > 0;) {
            if (name_[i] == ".") {
                lastDot_ = i;
                break;
            }
        }
        memo_.assign((units_.size() + 1) * (name_.size() + 1), -1);
    }

    bool match(std::size_t u, std::size_t n) {
        int& slot = memo_[u * (name_.size() + 1) + n];
        if (slot >= 0) return slot == 1;
        bool result = compute(u, n);
        slot = result ? 1 : 0;
        return result;
    }

private:
    bool compute(std::size_t u, std::size_t n) {
        if (u == units_.size()) return n == name_.size();
        const Unit& unit = units_[u];
        switch (unit.token) {
        case Token::Literal:
            return n < name_.size() && name_[n] == unit.text && match(u + 1, n + 1);
        case Token::Star:
            for (std::size_t k = n; k <= name_.size(); ++k) {
                if (match(u + 1, k)) return true;
            }
            return false;
        case Token::DosStar: {
            // Any run that does not take the name's last dot.
            std::size_t limit = (lastDot_ < name_.size() && lastDot_ >= n) ? lastDot_ : name_.size();
            for (std::size_t k = n; k <= limit; ++k) {
                if (match(u + 1, k)) return true;
            }
            return false;
        }
        case Token::DosQuestion:
            if (n == name_.size() || name_[n] == ".") {
                std::size_t v = u;
                while (v < units_.size() && units_[v].token == Token::DosQuestion) ++v;
                return match(v, n);
            }
            return match(u + 1, n + 1);
        case Token::DosDot:
            if (n == name_.size()) return match(u + 1, n);
            return name_[n] == "." && match(u + 1, n + 1);
        }
        return false;
    }

    const std::vector<Unit>& units_;
    const std::vector<std::string>& name_;
    std::size_t lastDot_;
    std::vector<int> memo_;
};

}  // namespace

bool hasWildcard(std::string_view pattern) {
    for (const std::string& c : characters(pattern)) {
        if (c == "*" || c == "?") return true;
    }
    return false;
}

bool matchFileName(std::string_view name, std::string_view pattern) {
    std::vector<Unit> units = compile(pattern);
    std::vector<std::string> chars = characters(name);
    Matcher matcher(units, chars);
    return matcher.match(0, 0);
}

}  // namespace win32::detail
