/*
 * Keeps pairs in a vector and finds them by linear search. Numbers and date-times are turned into
 * text first and go in through the same add as plain values. Lookup and removal by key both rest
 * on indexOf, so the first of several matching keys hides the later ones until it is removed.
 */
#include "orva3/type/PairList.h"

#include <utility>

#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineDateTime.h"
#include "orva3/define/DefineString.h"

namespace orva3::type {

PairList::PairList() {}

PairList::~PairList() {}

void PairList::clear() {
    pairs_.clear();
}

void PairList::add(std::string key, std::string value) {
    pairs_.push_back(Pair(std::move(key), std::move(value)));
}

void PairList::addInt(std::string key, int value) {
    add(std::move(key), UtilityNumber::intToString(value, define::DefineString::NUMBER_NORMAL));
}

void PairList::addDateTime(std::string key, DateTime value) {
    add(std::move(key),
        UtilityDateTime::format(value, define::DefineDateTime::FORMAT_DATETIME_MS));
}

// With keys "a", "A", "b", removing "A" erases the first entry and leaves "A", "b".
void PairList::remove(std::string key) {
    int index = indexOf(std::move(key));
    if (index >= 0) {
        pairs_.erase(pairs_.begin() + index);
    }
}

Pair PairList::get(int index) const {
    if (index < 0 || index >= size()) {
        return Pair();
    }
    return pairs_[static_cast<std::size_t>(index)];
}

std::string PairList::getValue(std::string key) const {
    int index = indexOf(std::move(key));
    if (index < 0) {
        return std::string();
    }
    return pairs_[static_cast<std::size_t>(index)].getValue();
}

int PairList::indexOf(std::string key) const {
    // Only ASCII letters fold; a double-byte character must match exactly.
    const std::string wanted = UtilityString::toUpper(key);
    // Runs from the front and stops at the first match, which is what makes the earliest duplicate
    // win.
    for (int i = 0; i < size(); ++i) {
        if (UtilityString::toUpper(pairs_[static_cast<std::size_t>(i)].getKey()) == wanted) {
            return i;
        }
    }
    return -1;
}

int PairList::size() const {
    return static_cast<int>(pairs_.size());
}

std::string PairList::toString(std::string between, std::string, std::string, std::string) {
    std::string text = "{";
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        // The separator goes before each pair but the first, so an empty list gives "{}".
        if (i > 0) {
            text += between;
        }
        text += pairs_[i].describe(", ", "=", "[", "]");
    }
    text += "}";
    return text;
}

}  // namespace orva3::type
