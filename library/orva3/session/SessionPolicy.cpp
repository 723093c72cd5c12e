/*
 * Settles what an account may do at a path, and which quota counts there, by letting the deepest
 * rule or mount that holds the path decide alone. The questions about operations rest on
 * operationsAt, the comparisons of folders on holds. Both compare plain bytes, so a rule matches
 * only in the form rulePath makes, which readRules applies to each line it keeps. The text side,
 * parse and format, shares one table of names with name(), so words and bits cannot drift apart.
 */
#include "orva3/session/SessionPolicy.h"

#include <cstddef>

namespace orva3::session {

namespace {

// The order is that of the OP_* bits: the name at index i stands for 1 << i, so "delete" at index
// 5 is 32, OP_DELETE. A new operation goes at the end, with the next bit.
constexpr const char* NAMES[] = {"list", "download", "upload", "overwrite", "append",
                                 "delete", "rename", "mkdir", "rmdir"};
constexpr int NAME_COUNT = sizeof NAMES / sizeof NAMES[0];

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The rule's path holds the asked path: the same folder, or one below it.
bool holds(const std::string& rule, const std::string& path)
{
    // The root needs its own answer: for "/in" the test below would look for a '/' at index 1 and
    // find 'i'.
    if (rule == "/") return true;
    if (path.compare(0, rule.size(), rule) != 0) return false;
    // A common prefix is not enough: "/in" holds "/in/a" but not "/inbox", whose next byte is 'b'.
    return path.size() == rule.size() || path[rule.size()] == '/';
}

}  // namespace

bool SessionPolicy::allows(int operation, const std::string& path) const
{
    // One shared bit is enough, so ANY_OPERATION asks whether anything at all is allowed here.
    return (operationsAt(path) & operation) != 0;
}

int SessionPolicy::operationsAt(const std::string& path) const
{
    const FolderRule* best = nullptr;
    for (const FolderRule& rule : folders)
        if (holds(rule.path, path) && (best == nullptr || rule.path.size() > best->path.size())) best = &rule;
    // The rule's set stands alone and denied is not taken off it: a rule allowing 3 gives 3 even
    // where denied contains 1.
    if (best != nullptr) return best->allowed;
    return ALL_OPERATIONS & ~denied;
}

bool SessionPolicy::mayEnter(const std::string& path) const
{
    if (operationsAt(path) != 0) return true;
    // The arguments of holds are swapped on purpose, to find rules below the path: with everything
    // denied and a rule allowing list at "/a/b", "/a" may be entered and "/c" may not.
    for (const FolderRule& rule : folders)
        if (rule.allowed != 0 && rule.path != path && holds(path, rule.path)) return true;
    return false;
}

bool SessionPolicy::holdsRule(const std::string& path) const
{
    for (const FolderRule& rule : folders)
        if (path != "/" && holds(path, rule.path)) return true;
    return false;
}

bool SessionPolicy::keepsRules(const std::string& from, const std::string& to) const
{
    // With no rule at or below an end, whatever lies beneath it is governed by the same rule as
    // the end itself, so comparing the two ends covers the whole tree.
    return !holdsRule(from) && !holdsRule(to) && operationsAt(from) == operationsAt(to);
}

const char* SessionPolicy::name(int operation)
{
    if (operation == ANY_OPERATION) return "any";
    for (int index = 0; index < NAME_COUNT; ++index)
        if (operation == (1 << index)) return NAMES[index];
    // A set of several bits other than ANY_OPERATION has no single name and gives the empty text;
    // format writes such sets.
    return "";
}

// The bits are gathered aside, so operations stays untouched when a word is refused. "any" is
// refused too, as the table of names does not have it.
bool SessionPolicy::parse(const std::string& text, int& operations)
{
    int bits = 0;
    std::size_t start = 0;
    // The <= lets the empty text run once, as one empty word, and ends with no bits. Empty words
    // are skipped, so "list,,upload" gives 5.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string word = trimmed(text.substr(start, comma - start));
        start = comma + 1;
        if (word.empty() || word == "none") continue;
        int found = 0;
        for (int index = 0; index < NAME_COUNT; ++index)
            if (word == NAMES[index]) found = 1 << index;
        if (found == 0) return false;
        bits |= found;
    }
    operations = bits;
    return true;
}

std::string SessionPolicy::format(int operations)
{
    std::string text;
    for (int index = 0; index < NAME_COUNT; ++index) {
        if ((operations & (1 << index)) == 0) continue;
        if (!text.empty()) text += ", ";
        text += NAMES[index];
    }
    return text.empty() ? std::string("none") : text;
}

// Rebuilds the path step by step: "in//box/" becomes "/in/box", and an empty path becomes "/". A
// '=' is refused as well, because it separates path and operations in a rule's line.
std::string SessionPolicy::rulePath(const std::string& path)
{
    std::string kept = "/";
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string step = path.substr(start, slash - start);
        start = slash + 1;
        if (step.empty()) continue;
        if (step == "." || step == "..") return std::string();
        for (char c : step)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '=') return std::string();
        if (kept.size() > 1) kept += '/';
        kept += step;
    }
    return kept;
}

std::vector<SessionPolicy::FolderRule> SessionPolicy::readRules(const std::string& text)
{
    std::vector<FolderRule> rules;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // trimmed strips only blanks and tabs, so a '\r' left here would make the last word
        // unknown and lose the rule.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.rfind('=');
        if (equals == std::string::npos) continue;
        FolderRule rule;
        rule.path = rulePath(trimmed(line.substr(0, equals)));
        if (rule.path.empty() || !parse(line.substr(equals + 1), rule.allowed)) continue;
        // A later rule of the same folder replaces the earlier one.
        bool replaced = false;
        for (FolderRule& kept : rules)
            if (kept.path == rule.path) {
                // The later rule takes the earlier one's position, so each folder appears once in
                // the result.
                kept = rule;
                replaced = true;
            }
        if (!replaced) rules.push_back(rule);
    }
    return rules;
}

std::string SessionPolicy::writeRules(const std::vector<FolderRule>& rules)
{
    std::string text;
    for (const FolderRule& rule : rules) {
        if (!text.empty()) text += '\n';
        text += rule.path + "=" + (rule.allowed == 0 ? std::string("none") : format(rule.allowed));
    }
    return text;
}

// The reference points into this policy, so it is good only while mounts and usage stay as they
// are. A deepest mount with a null usage answers null and does not fall back to the home's.
const std::shared_ptr<AccountUsage>& SessionPolicy::usageAt(const std::string& place) const
{
    const MountUsage* deepest = nullptr;
    for (const MountUsage& mount : mounts) {
        const bool below = place == mount.path || place.compare(0, mount.path.size() + 1, mount.path + "/") == 0;
        if (below && (deepest == nullptr || mount.path.size() > deepest->path.size())) deepest = &mount;
    }
    return deepest != nullptr ? deepest->usage : usage;
}

}  // namespace orva3::session
