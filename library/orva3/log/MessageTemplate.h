#pragma once
// A catalogue message's text cut once into its literal runs and its keys,
// so that a record fills it without splitting the text again. Filling gives
// exactly what UtilityString::fillPlaceholders(text, values, "%", true)
// gives: "%KEY%" takes the first value of that key (ASCII letters folded)
// not yet used, "%%" stands for one "%", and the values no key used follow
// as ", KEY=[value]". The values (and the keys of the pairs that follow)
// come from outside the catalogue: their control bytes are escaped
// (ControlBytes); the catalogue's own text goes out as it is.
#include <string>
#include <string_view>
#include <vector>

#include "orva3/log/RecordValue.h"
#include "orva3/type/PairList.h"

namespace orva3::log {

class MessageTemplate {
public:
    explicit MessageTemplate(const std::string& text);

    // The text with the values put in; appended to out.
    void fill(const type::PairList& values, std::string& out) const;
    // The same from values seen where they are: nothing is allocated but
    // out's growth (none once out has room), for records of at most
    // FEW_VALUES values.
    void fill(RecordValues values, std::string& out) const;

    // Records with more values than this mark the used ones on the heap.
    static constexpr std::size_t FEW_VALUES = 32;

private:
    // The text with the values put in as they are, or with their control
    // bytes escaped; used marks the values a key took (all false on entry).
    template <bool escape>
    void fillWith(RecordValues values, bool* used, std::string& out) const;

    struct Piece {
        bool key;
        // A literal run as written out, or a key in upper case.
        std::string text;
    };
    std::vector<Piece> pieces;
};

}  // namespace orva3::log
