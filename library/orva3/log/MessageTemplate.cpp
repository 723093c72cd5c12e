/*
 * Turns a message text into a list of literal runs and upper-case keys once, then walks that list
 * for each record. Filling takes two passes that share one array of marks: the first puts values
 * in for the keys and marks them, the second appends the unmarked pairs. Binding runs the same
 * walk early for the leading values and stores what is left, both as pieces and as flat segments.
 * A template is not changed by filling or binding; the marks live in each call.
 */
#include "orva3/log/MessageTemplate.h"

#include <algorithm>
#include <memory>

#include "orva3/UtilityString.h"
#include "orva3/log/RecordText.h"

namespace orva3::log {

namespace {

const char* const MARKER = "%";

// key folded as PairList folds it, compared with an upper-case key.
bool sameKey(std::string_view key, const std::string& upperKey)
{
    // Equal lengths also keep upperKey[i] in range in the loop below.
    if (key.size() != upperKey.size()) return false;
    // Keys are written in upper case almost everywhere.
    if (key == upperKey) return true;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(key[i]);
        // Anything but plain ASCII folds the careful way.
        if (byte == 0 || byte >= 0x80) return UtilityString::toUpper(std::string(key)) == upperKey;
        const char upper = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : key[i];
        if (upper != upperKey[i]) return false;
    }
    return true;
}

}  // namespace

// Leaves no empty literal and no two literals in a row; keys are stored in upper case, as sameKey
// expects.
MessageTemplate::MessageTemplate(const std::string& text)
{
    // The walk of fillPlaceholders, recording what it writes: pieces at odd
    // indexes stand between two markers and are keys; an empty piece means
    // two markers side by side, which stand for one.
    const std::vector<std::string> split = UtilityString::split(text, MARKER);
    std::string literal;
    bool pending = false;
    for (std::size_t i = 0; i < split.size(); ++i) {
        const std::string& piece = split[i];
        if (piece.empty()) {
            // An empty first piece only means the text begins with a marker. "100%% of %X%" cuts
            // into "100", "", " of ", "X", "": the second piece sets pending, so "%" goes in
            // before " of ", while the mark set by the last piece is dropped, as it merely closes
            // the key.
            if (i > 0) {
                if (pending) literal += MARKER;
                pending = !pending;
            }
            continue;
        }
        if (pending) {
            literal += MARKER;
            pending = false;
        }
        if (i % 2 == 1) {
            if (!literal.empty()) pieces.push_back({false, literal});
            literal.clear();
            pieces.push_back({true, UtilityString::toUpper(piece)});
        } else {
            literal += piece;
        }
    }
    if (!literal.empty()) pieces.push_back({false, literal});
}

void MessageTemplate::fill(const type::PairList& values, std::string& out) const
{
    withRecordValues(values, [&](RecordValues seen) { fill(seen, out); });
}

namespace {

// A record's marks of the values a key used: on the stack for a few.
class UsedMarks {
public:
    // marks already points at few when this body runs, and moves to the heap only above
    // FEW_VALUES. As it may point into the object itself, the object must stay where it was made.
    explicit UsedMarks(std::size_t count)
    {
        if (count > MessageTemplate::FEW_VALUES) {
            many = std::make_unique<bool[]>(count);
            marks = many.get();
        }
        std::fill(marks, marks + count, false);
    }
    bool* get() { return marks; }

private:
    bool few[MessageTemplate::FEW_VALUES];
    std::unique_ptr<bool[]> many;
    bool* marks = few;
};

}  // namespace

// With the text "user %ID%" and the values ID=7, IP=1 this gives "user 7 IP=[1]".
void MessageTemplate::fill(RecordValues values, std::string& out) const
{
    UsedMarks used(values.size());
    fillPieces(pieces, values, used.get(), out);
    fillUnused(values, used.get(), false, out);
}

void MessageTemplate::fillPieces(const std::vector<Piece>& pieces, RecordValues values, bool* used,
                                 std::string& out)
{
    const std::size_t count = values.size();
    for (const Piece& piece : pieces) {
        if (!piece.key) {
            out += piece.text;
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Skipping used values lets a repeated key take the next one: "%ID%-%ID%-%ID%" with
            // ID=1, ID=2 gives "1-2-", a key with no value left writing nothing.
            if (used[i]) continue;
            if (!sameKey(values[i].key, piece.text)) continue;
            RecordText::appendValue(out, values[i].value);
            used[i] = true;
            break;
        }
    }
}

void MessageTemplate::fillUnused(RecordValues values, const bool* used, bool started, std::string& out)
{
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (used[i]) continue;
        if (started) out += ",";
        started = true;
        out += " ";
        RecordText::appendValue(out, values[i].key);
        out += "=[";
        RecordText::appendValue(out, values[i].value);
        out += "]";
    }
}

void MessageTemplate::bind(std::string_view lead, RecordValues leading, RecordValues following,
                           Bound& bound) const
{
    UsedMarks marks(leading.size());
    bool* const used = marks.get();
    bound.prefix_.assign(lead.data(), lead.size());
    bound.rest_.clear();
    // Literal runs and the leading values' texts join into one run until
    // the first key they do not fill; after it, into runs between the keys.
    std::string* run = &bound.prefix_;
    for (const Piece& piece : pieces) {
        if (!piece.key) {
            *run += piece.text;
            continue;
        }
        bool filled = false;
        // Leading values stand first in the whole record, so one that matches here is the one a
        // full fill would take; only keys they leave open wait for the following values.
        for (std::size_t i = 0; i < leading.size() && !filled; ++i) {
            if (used[i] || !sameKey(leading[i].key, piece.text)) continue;
            RecordText::appendValue(*run, leading[i].value);
            used[i] = true;
            filled = true;
        }
        if (filled) continue;
        bound.rest_.push_back({true, piece.text});
        bound.rest_.push_back({false, std::string()});
        // Taken again after both push_backs, since growth of rest_ may move the strings. With lead
        // "H:", text "%A% from %B% ok" and A=x, the prefix becomes "H:x from " and rest_ holds key
        // B, then " ok".
        run = &bound.rest_.back().text;
    }
    bound.unusedLeading_.clear();
    // Kept apart from rest_ because these pairs come after the whole text, whose open keys are not
    // filled yet.
    fillUnused(leading, used, false, bound.unusedLeading_);
    makeSteps(following, bound);
}

void MessageTemplate::makeSteps(RecordValues following, Bound& bound)
{
    // Bound::fill's walk, for these keys, writing down what it would write.
    bound.literals_.clear();
    bound.segments_.clear();
    const auto value = [&bound](std::size_t index) {
        // Ends the current literal run at this point and puts the value after it; two values side
        // by side share the same literalEnd.
        bound.segments_.push_back({bound.literals_.size(), static_cast<int>(index)});
    };
    UsedMarks marks(following.size());
    bool* const used = marks.get();
    for (const Piece& piece : bound.rest_) {
        if (!piece.key) {
            bound.literals_ += piece.text;
            continue;
        }
        for (std::size_t i = 0; i < following.size(); ++i) {
            if (used[i] || !sameKey(following[i].key, piece.text)) continue;
            value(i);
            used[i] = true;
            break;
        }
    }
    bound.literals_ += bound.unusedLeading_;
    bool started = !bound.unusedLeading_.empty();
    for (std::size_t i = 0; i < following.size(); ++i) {
        if (used[i]) continue;
        bound.literals_ += started ? ", " : " ";
        started = true;
        RecordText::appendValue(bound.literals_, following[i].key);
        bound.literals_ += "=[";
        value(i);
        bound.literals_ += "]";
    }
    // Text after the last value needs a closing segment without a value. For rest_ of key B and "
    // ok" with following keys B and C, literals_ is " ok C=[]" and the segments are {0,0}, {7,1},
    // {8,-1}.
    if (bound.segments_.empty() || bound.segments_.back().literalEnd != bound.literals_.size())
        bound.segments_.push_back({bound.literals_.size(), -1});
    bound.literalsPlain_ = RecordText::isPlainAscii(bound.literals_);
}

// Leaves prefix_ to the caller, and matches the keys afresh instead of using the segments, so
// following may have other keys than those bound for.
void MessageTemplate::Bound::fill(RecordValues following, std::string& out) const
{
    UsedMarks used(following.size());
    fillPieces(rest_, following, used.get(), out);
    out += unusedLeading_;
    fillUnused(following, used.get(), !unusedLeading_.empty(), out);
}

}  // namespace orva3::log
