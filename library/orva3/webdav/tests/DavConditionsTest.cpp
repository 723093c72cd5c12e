// HTTP's conditional requests: each condition against a file that is
// there (its tag, its time), one that is not, and the order in which they
// are asked when several come together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orva3/webdav/DavConditions.h"

using orva3::webdav::DavConditions;
using Outcome = DavConditions::Outcome;

namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::int64_t WRITTEN = 784111777;
// The quotes are part of a tag as HTTP writes it. This tag and the stale one begin alike and
// differ only in their last digits, so a comparison must go through to the end.
const char* const TAG = "\"801-5e3-1f-5a1c3b2d001234567\"";
const char* const OLD_TAG = "\"801-5e3-1f-5a1c3b2d000000001\"";
// One second before the write, the write itself and one second after: HTTP dates count whole
// seconds, so these are the nearest times that can differ.
const char* const BEFORE = "Sun, 06 Nov 1994 08:49:36 GMT";
const char* const AT = "Sun, 06 Nov 1994 08:49:37 GMT";
const char* const AFTER = "Sun, 06 Nov 1994 08:49:38 GMT";

DavConditions::Resource file()
{
    return {true, TAG, WRITTEN};
}

// Nothing at the path: no tag, and a time that is none, so only the absence itself can decide a
// condition.
DavConditions::Resource nothing()
{
    return {false, "", -1};
}

// One row of the table below. "safe" is true for a reading method such as GET and false for a
// writing one such as PUT; the same condition may then end as NOT_MODIFIED or as FAILED. "what" is
// printed when the row fails.
struct Case {
    const char* what;
    bool safe;
    DavConditions::Asked asked;
    DavConditions::Resource resource;
    Outcome outcome;
    // False only where an If-Range refuses the part, so that the whole file is to be sent; rows
    // that never ask for a range expect true, whatever their outcome.
    bool rangeApplies;
};

// This and the helpers after it fill in one condition and leave the rest at their defaults, so
// that a row tests that condition alone.
DavConditions::Asked ifMatch(const std::string& value)
{
    DavConditions::Asked asked;
    asked.ifMatch = value;
    return asked;
}

DavConditions::Asked ifNoneMatch(const std::string& value)
{
    DavConditions::Asked asked;
    asked.ifNoneMatch = value;
    return asked;
}

DavConditions::Asked ifModifiedSince(const std::string& value)
{
    DavConditions::Asked asked;
    asked.ifModifiedSince = value;
    return asked;
}

DavConditions::Asked ifUnmodifiedSince(const std::string& value)
{
    DavConditions::Asked asked;
    asked.ifUnmodifiedSince = value;
    return asked;
}

// If-Range means something only beside a Range header, so one is assumed unless a row says
// otherwise.
DavConditions::Asked ifRange(const std::string& value, bool range = true)
{
    DavConditions::Asked asked;
    asked.ifRange = value;
    asked.range = range;
    return asked;
}

}  // namespace

// Runs each condition by itself through evaluate, a row at a time, and checks both the outcome and
// whether a requested part may be sent.
TEST(DavConditionsTest, EachConditionHoldsOrFailsAsTheRfcSays)
{
    const std::string tag = TAG;
    // The pairs of rows show where the rules part. A weak tag fails If-Match but satisfies
    // If-None-Match. A value that does not parse fails If-Match, while an unreadable
    // If-Unmodified-Since is passed over. An If-Range date must be the very time of the write:
    // even a later one refuses the part, though the same date satisfies If-Unmodified-Since.
    const std::vector<Case> cases = {
        {"no condition", false, {}, file(), Outcome::PROCEED, true},
        // If-Match: the version written over must be the one named.
        {"If-Match of the tag", false, ifMatch(tag), file(), Outcome::PROCEED, true},
        {"If-Match of a stale tag", false, ifMatch(OLD_TAG), file(), Outcome::FAILED, true},
        {"If-Match among others", false, ifMatch(std::string(OLD_TAG) + ", " + tag), file(), Outcome::PROCEED, true},
        {"If-Match of the tag made weak", false, ifMatch("W/" + tag), file(), Outcome::FAILED, true},
        {"If-Match * of a file", false, ifMatch("*"), file(), Outcome::PROCEED, true},
        {"If-Match * of nothing", false, ifMatch("*"), nothing(), Outcome::FAILED, true},
        {"If-Match of nothing", false, ifMatch(tag), nothing(), Outcome::FAILED, true},
        {"If-Match that does not parse", false, ifMatch("abc"), file(), Outcome::FAILED, true},
        {"If-Match of a GET", true, ifMatch(OLD_TAG), file(), Outcome::FAILED, true},
        // If-None-Match: 304 for what a reader holds, 412 for a writer.
        {"If-None-Match * of a new name", false, ifNoneMatch("*"), nothing(), Outcome::PROCEED, true},
        {"If-None-Match * of a file", false, ifNoneMatch("*"), file(), Outcome::FAILED, true},
        {"If-None-Match of the tag, a PUT", false, ifNoneMatch(tag), file(), Outcome::FAILED, true},
        {"If-None-Match of the tag, a GET", true, ifNoneMatch(tag), file(), Outcome::NOT_MODIFIED, true},
        {"If-None-Match of the weak tag, a GET", true, ifNoneMatch("W/" + tag), file(), Outcome::NOT_MODIFIED, true},
        {"If-None-Match of a stale tag, a GET", true, ifNoneMatch(OLD_TAG), file(), Outcome::PROCEED, true},
        {"If-None-Match * of a file, a GET", true, ifNoneMatch("*"), file(), Outcome::NOT_MODIFIED, true},
        // The dates, to the second.
        {"If-Unmodified-Since before the write", false, ifUnmodifiedSince(BEFORE), file(), Outcome::FAILED, true},
        {"If-Unmodified-Since at the write", false, ifUnmodifiedSince(AT), file(), Outcome::PROCEED, true},
        {"If-Unmodified-Since after the write", false, ifUnmodifiedSince(AFTER), file(), Outcome::PROCEED, true},
        {"If-Unmodified-Since of nothing", false, ifUnmodifiedSince(BEFORE), nothing(), Outcome::PROCEED, true},
        {"If-Unmodified-Since that does not parse", false, ifUnmodifiedSince("yesterday"), file(), Outcome::PROCEED,
         true},
        {"If-Modified-Since before the write", true, ifModifiedSince(BEFORE), file(), Outcome::PROCEED, true},
        {"If-Modified-Since at the write", true, ifModifiedSince(AT), file(), Outcome::NOT_MODIFIED, true},
        {"If-Modified-Since after the write", true, ifModifiedSince(AFTER), file(), Outcome::NOT_MODIFIED, true},
        {"If-Modified-Since of a PUT", false, ifModifiedSince(AFTER), file(), Outcome::PROCEED, true},
        {"If-Modified-Since in RFC 850's form", true, ifModifiedSince("Sunday, 06-Nov-94 08:49:37 GMT"), file(),
         Outcome::NOT_MODIFIED, true},
        {"If-Modified-Since in asctime's form", true, ifModifiedSince("Sun Nov  6 08:49:37 1994"), file(),
         Outcome::NOT_MODIFIED, true},
        // If-Range: a part of the version named, or the whole file.
        {"If-Range of the tag", true, ifRange(tag), file(), Outcome::PROCEED, true},
        {"If-Range of a stale tag", true, ifRange(OLD_TAG), file(), Outcome::PROCEED, false},
        {"If-Range of the tag made weak", true, ifRange("W/" + tag), file(), Outcome::PROCEED, false},
        {"If-Range of the date", true, ifRange(AT), file(), Outcome::PROCEED, true},
        {"If-Range of an earlier date", true, ifRange(BEFORE), file(), Outcome::PROCEED, false},
        {"If-Range of a later date", true, ifRange(AFTER), file(), Outcome::PROCEED, false},
        {"If-Range without a Range", true, ifRange(OLD_TAG, false), file(), Outcome::PROCEED, true},
        {"If-Range against a weak tag of the storage", true, ifRange(tag), {true, "W/" + tag, WRITTEN},
         Outcome::PROCEED, false},
    };
    for (const Case& one : cases) {
        const DavConditions::Verdict verdict = DavConditions::evaluate(one.safe, one.asked, one.resource);
        // EXPECT rather than ASSERT, so one wrong row does not hide those after it.
        EXPECT_EQ(one.outcome, verdict.outcome) << one.what;
        EXPECT_EQ(one.rangeApplies, verdict.rangeApplies) << one.what;
    }
}

// Each step joins conditions that would end differently if asked alone, so the outcome tells which
// one was heard. Assigning "asked" anew clears the conditions of the step before.
TEST(DavConditionsTest, TheConditionsAreAskedInTheRfcsOrder)
{
    // If-Match holds: If-Unmodified-Since is not asked (a stale date with a
    // matching tag proceeds).
    DavConditions::Asked asked = ifMatch(TAG);
    // Alone this would be FAILED, as in the table above, so PROCEED shows that it was skipped.
    asked.ifUnmodifiedSince = BEFORE;
    EXPECT_EQ(Outcome::PROCEED, DavConditions::evaluate(false, asked, file()).outcome);
    // A failed If-Match is 412 even where If-None-Match would say 304.
    asked = ifMatch(OLD_TAG);
    // Alone, on a GET, this would be NOT_MODIFIED.
    asked.ifNoneMatch = TAG;
    EXPECT_EQ(Outcome::FAILED, DavConditions::evaluate(true, asked, file()).outcome);
    // A failed If-Unmodified-Since comes before a 304.
    asked = ifUnmodifiedSince(BEFORE);
    // The file was not changed after this date, so alone it would be NOT_MODIFIED; the failed
    // condition must win.
    asked.ifModifiedSince = AFTER;
    EXPECT_EQ(Outcome::FAILED, DavConditions::evaluate(true, asked, file()).outcome);
    // If-None-Match present: If-Modified-Since is not asked (a new tag
    // with an old date is served).
    asked = ifNoneMatch(OLD_TAG);
    // Alone this date would give NOT_MODIFIED too; the tag, which does not match, decides instead.
    asked.ifModifiedSince = AFTER;
    EXPECT_EQ(Outcome::PROCEED, DavConditions::evaluate(true, asked, file()).outcome);
    // A 304 stands before If-Range is looked at.
    asked = ifNoneMatch(TAG);
    // Alone this stale tag would proceed with the whole file; a reader that already holds the
    // current version needs neither the whole nor a part.
    asked.ifRange = OLD_TAG;
    asked.range = true;
    EXPECT_EQ(Outcome::NOT_MODIFIED, DavConditions::evaluate(true, asked, file()).outcome);
    // Every condition that holds: a part of the file.
    asked = ifMatch(TAG);
    // Each value is chosen to hold: a tag the file no longer has, a date before the write for
    // "modified since", one after it for "unmodified since", and the current tag for If-Range.
    asked.ifNoneMatch = OLD_TAG;
    asked.ifModifiedSince = BEFORE;
    asked.ifUnmodifiedSince = AFTER;
    asked.ifRange = TAG;
    asked.range = true;
    const DavConditions::Verdict verdict = DavConditions::evaluate(true, asked, file());
    EXPECT_EQ(Outcome::PROCEED, verdict.outcome);
    EXPECT_TRUE(verdict.rangeApplies);
}

// Checks the two parsers directly. The last argument of listNames picks the comparison: true lets
// weak tags match, false wants both sides strong.
TEST(DavConditionsTest, AListNamesTagsStronglyOrWeaklyAndRefusesWhatDoesNotParse)
{
    // Blanks and empty places between commas are passed over, and the second tag is still found.
    EXPECT_TRUE(DavConditions::listNames(" , \"a\" ,, \"b\"", {true, "\"b\"", 0}, false));
    // The same list and tag as in the next line; only the kind of comparison differs, and with it
    // the answer.
    EXPECT_TRUE(DavConditions::listNames("W/\"b\"", {true, "\"b\"", 0}, true));
    EXPECT_FALSE(DavConditions::listNames("W/\"b\"", {true, "\"b\"", 0}, false));
    // A weak tag on the file's side is enough to fail the strong comparison, even when the list's
    // tag is strong.
    EXPECT_FALSE(DavConditions::listNames("\"b\"", {true, "W/\"b\"", 0}, false));
    // After "a" a comma must follow; the stray text refuses the list instead of being searched for
    // a match.
    EXPECT_FALSE(DavConditions::listNames("\"a\"b\"", {true, "\"b\"", 0}, true));
    // The first tag matches, yet the unquoted x after it refuses the whole list: a match does not
    // end the parsing early.
    EXPECT_FALSE(DavConditions::listNames("\"b\", x", {true, "\"b\"", 0}, true));
    // A resource without a tag is not named by the empty tag: two quotes are not the same as no
    // text.
    EXPECT_FALSE(DavConditions::listNames("\"\"", {true, "", 0}, true));
    std::int64_t seconds = 0;
    // ASSERT, because the comparison after it means nothing if no date was read.
    ASSERT_TRUE(DavConditions::httpDate(AT, seconds));
    EXPECT_EQ(WRITTEN, seconds);
    // The date must take up the whole text; a good beginning is not enough.
    EXPECT_FALSE(DavConditions::httpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing", seconds));
    EXPECT_FALSE(DavConditions::httpDate("", seconds));
}
