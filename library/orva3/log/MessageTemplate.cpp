#include "orva3/log/MessageTemplate.h"

#include "orva3/UtilityString.h"
#include "orva3/log/ControlBytes.h"

namespace orva3::log {

namespace {

const char* const MARKER = "%";

// key folded as PairList folds it, compared with an upper-case key.
bool sameKey(const std::string& key, const std::string& upperKey)
{
    if (key.size() != upperKey.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(key[i]);
        // Anything but plain ASCII folds the careful way.
        if (byte == 0 || byte >= 0x80) return UtilityString::toUpper(key) == upperKey;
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
    // Values with control bytes are rare: the record is filled as it
    // comes and scanned once, and filled again with escapes only when the
    // scan finds one (perhaps in the catalogue's own text, which stays).
    const std::size_t start = out.size();
    fillWith<false>(values, out);
    const std::string_view filled = std::string_view(out).substr(start);
    if (ControlBytes::firstControl(filled) == filled.size()) return;
    out.resize(start);
    fillWith<true>(values, out);
}

template <bool escape>
void MessageTemplate::fillWith(const type::PairList& values, std::string& out) const
{
    const auto append = [&out](const std::string& text) {
        if (escape) {
            ControlBytes::appendEscaped(out, text);
        } else {
            out += text;
        }
    };
    const int count = values.size();
    std::vector<bool> used(static_cast<std::size_t>(count), false);
    for (const Piece& piece : pieces) {
        if (!piece.key) {
            out += piece.text;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (used[static_cast<std::size_t>(i)]) continue;
            const type::Pair& pair = values.at(i);
            if (!sameKey(pair.keyText(), piece.text)) continue;
            append(pair.valueText());
            used[static_cast<std::size_t>(i)] = true;
            break;
        }
    }
    bool first = true;
    for (int i = 0; i < count; ++i) {
        if (used[static_cast<std::size_t>(i)]) continue;
        const type::Pair& pair = values.at(i);
        if (!first) out += ",";
        first = false;
        out += " ";
        append(pair.keyText());
        out += "=[";
        append(pair.valueText());
        out += "]";
    }
}

}  // namespace orva3::log
