#include "orva3/log/MessageTemplate.h"

#include <algorithm>
#include <memory>

#include "orva3/UtilityString.h"
#include "orva3/log/ControlBytes.h"

namespace orva3::log {

namespace {

const char* const MARKER = "%";

// key folded as PairList folds it, compared with an upper-case key.
bool sameKey(std::string_view key, const std::string& upperKey)
{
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

void MessageTemplate::fill(RecordValues values, std::string& out) const
{
    bool few[FEW_VALUES];
    std::unique_ptr<bool[]> many;
    bool* used = few;
    if (values.size() > FEW_VALUES) {
        many = std::make_unique<bool[]>(values.size());
        used = many.get();
    }
    std::fill(used, used + values.size(), false);
    // Values with control bytes are rare: the record is filled as it
    // comes and scanned once, and filled again with escapes only when the
    // scan finds one (perhaps in the catalogue's own text, which stays).
    const std::size_t start = out.size();
    fillWith<false>(values, used, out);
    const std::string_view filled = std::string_view(out).substr(start);
    if (ControlBytes::firstControl(filled) == filled.size()) return;
    out.resize(start);
    std::fill(used, used + values.size(), false);
    fillWith<true>(values, used, out);
}

template <bool escape>
void MessageTemplate::fillWith(RecordValues values, bool* used, std::string& out) const
{
    const auto append = [&out](std::string_view text) {
        if (escape) {
            ControlBytes::appendEscaped(out, text);
        } else {
            out += text;
        }
    };
    const std::size_t count = values.size();
    for (const Piece& piece : pieces) {
        if (!piece.key) {
            out += piece.text;
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (used[i]) continue;
            if (!sameKey(values[i].key, piece.text)) continue;
            append(values[i].value);
            used[i] = true;
            break;
        }
    }
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (used[i]) continue;
        if (!first) out += ",";
        first = false;
        out += " ";
        append(values[i].key);
        out += "=[";
        append(values[i].value);
        out += "]";
    }
}

}  // namespace orva3::log
