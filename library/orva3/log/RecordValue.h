#pragma once
// One value of a record, as the record's maker holds it: the key and the
// text, seen where they already are. A record's values are a span of these
// on the maker's stack, so that a record filled from them copies each text
// once, into the line.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "orva3/type/PairList.h"

namespace orva3::log {

struct RecordValue {
    std::string_view key;
    std::string_view value;
};

using RecordValues = std::span<const RecordValue>;

// Each value of the list seen where it is, handed to use as RecordValues:
// on the stack for a record's few values.
template <typename Use>
void withRecordValues(const type::PairList& values, Use use)
{
    constexpr std::size_t FEW = 16;
    const std::size_t count = static_cast<std::size_t>(values.size());
    RecordValue few[FEW];
    std::vector<RecordValue> many;
    RecordValue* seen = few;
    if (count > FEW) {
        many.resize(count);
        seen = many.data();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const type::Pair& pair = values.at(static_cast<int>(i));
        seen[i] = {pair.keyText(), pair.valueText()};
    }
    use(RecordValues(seen, count));
}

}  // namespace orva3::log
