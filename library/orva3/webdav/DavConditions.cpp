/*
 * Decides whether a conditional HTTP request goes ahead, fails, or is answered as not modified.
 * evaluate() takes the conditions in a fixed order and stops at the first one that settles the
 * outcome; a condition on entity tags takes precedence over the date condition beside it. After
 * that it decides whether a requested range may be served. The helpers split tag lists, compare
 * tags strongly or weakly and read HTTP dates, and a date that cannot be read leaves its condition
 * without effect.
 */
#include "orva3/webdav/DavConditions.h"

#include <ctime>

namespace orva3::webdav {

namespace {

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One entity tag of a list: W/ before it when weak, its quotes kept.
struct Tag {
    bool weak = false;
    // A view into the parsed text, which must outlive this tag.
    std::string_view opaque;  // with its quotes
};

// Splits W/"v1" into the weak mark and "v1". On failure the weak flag may already be set, so the
// tag is usable only when this returns true.
bool parseTag(std::string_view text, Tag& tag)
{
    tag.weak = text.substr(0, 2) == "W/";
    if (tag.weak) text.remove_prefix(2);
    // The size check also rejects a lone quote, which would otherwise count as both the opening
    // and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    if (text.substr(1, text.size() - 2).find('"') != std::string_view::npos) return false;
    tag.opaque = text;
    return true;
}

// Strong comparison needs both tags to be strong; weak comparison ignores the mark. So W/"1" and
// "1" match weakly but not strongly.
bool matches(const Tag& asked, const Tag& held, bool weak)
{
    if (!weak && (asked.weak || held.weak)) return false;
    return asked.opaque == held.opaque;
}

}  // namespace

bool DavConditions::listNames(std::string_view list, const Resource& resource, bool weak)
{
    list = trimmed(list);
    // The star names whatever version exists, even one without a usable tag.
    if (list == "*") return resource.exists;
    Tag held;
    const bool hasTag = resource.exists && parseTag(resource.entityTag, held);
    bool named = false;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = trimmed(list.substr(0, comma));
        // Without a comma this was the last item, and emptying the list ends the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (item.empty()) continue;
        Tag asked;
        // One malformed item voids the whole list, even after a match. That is why a match is only
        // noted below and the loop runs on to the end.
        if (!parseTag(item, asked)) return false;
        if (hasTag && matches(asked, held, weak)) named = true;
    }
    return named;
}

bool DavConditions::httpDate(std::string_view text, std::int64_t& seconds)
{
    const std::string date(trimmed(text));
    if (date.empty() || date.size() > 64) return false;
    // IMF-fixdate, then the two obsolete forms a recipient still takes.
    for (const char* form : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        std::tm parts{};
        const char* end = strptime(date.c_str(), form, &parts);
        // A form counts only if it uses up the whole text, so trailing characters lead on to the
        // next form.
        if (end == nullptr || *end != '\0') continue;
        // timegm reads the parts as UTC, so the server's time zone does not shift the result.
        seconds = static_cast<std::int64_t>(timegm(&parts));
        return true;
    }
    return false;
}

DavConditions::Verdict DavConditions::evaluate(bool safe, const Asked& asked, const Resource& resource)
{
    Verdict verdict;
    // A negative modification time means that none is known, which switches off the date
    // conditions.
    const bool dated = resource.exists && resource.modified >= 0;
    std::int64_t date = 0;
    // 1, 2: the version the client read must be the one there.
    if (!trimmed(asked.ifMatch).empty()) {
        // Strong comparison: a weak tag cannot prove that the client read this exact version.
        if (!listNames(asked.ifMatch, resource, false)) verdict.outcome = Outcome::FAILED;
    } else if (dated && httpDate(asked.ifUnmodifiedSince, date) && resource.modified > date) {
        verdict.outcome = Outcome::FAILED;
    }
    if (verdict.outcome != Outcome::PROCEED) return verdict;
    // 3, 4: what the client holds already (or a name it wants new only).
    if (!trimmed(asked.ifNoneMatch).empty()) {
        // For a safe request a match means the client is up to date. For others it is a failure,
        // so a star lets a write through only where nothing exists yet.
        if (listNames(asked.ifNoneMatch, resource, true)) verdict.outcome = safe ? Outcome::NOT_MODIFIED : Outcome::FAILED;
    } else if (safe && dated && httpDate(asked.ifModifiedSince, date) && resource.modified <= date) {
        verdict.outcome = Outcome::NOT_MODIFIED;
    }
    if (verdict.outcome != Outcome::PROCEED) return verdict;
    // 5: a part of the version the client has, or the whole of the new one.
    const std::string_view ifRange = trimmed(asked.ifRange);
    if (safe && asked.range && !ifRange.empty()) {
        if (ifRange.front() == '"' || ifRange.substr(0, 2) == "W/") {
            Tag wanted;
            Tag held;
            verdict.rangeApplies = resource.exists && parseTag(ifRange, wanted) &&
                                   parseTag(resource.entityTag, held) && matches(wanted, held, false);
        } else {
            // The date must be equal, not merely later, because a part may be joined only to the
            // same version.
            verdict.rangeApplies = dated && httpDate(ifRange, date) && resource.modified == date;
        }
    }
    return verdict;
}

}  // namespace orva3::webdav
