#pragma once
// Ordered list of pairs, in the order added; keys need not be unique.
// Lookups find the first pair whose key matches ignoring the case of ASCII
// letters only (double-byte characters must match exactly). Log calls and
// the records' property lists are built on it.
#include <string>
#include <vector>

#include "orva3/type/DateTime.h"
#include "orva3/type/Pair.h"
#include "orva3/type/Type.h"

namespace orva3::type {

class PairList : public Type {
public:
    PairList();
    virtual ~PairList();

    void clear() override;
    void add(std::string key, std::string value);
    // Plain decimal, "-" for negatives, no "+".
    void addInt(std::string key, int value);
    // "%04d/%02d/%02d %02d:%02d:%02d.%03d" of the value.
    void addDateTime(std::string key, DateTime value);
    // Removes the first matching pair; no match changes nothing.
    void remove(std::string key);
    // A copy of the pair at the index, or an empty pair outside the list.
    Pair get(int index) const;
    // The pair at an index inside the list, without a copy.
    const Pair& at(int index) const { return pairs_[static_cast<std::size_t>(index)]; }
    // The value of the first matching pair, or the empty text.
    std::string getValue(std::string key) const;
    // Index of the first matching pair, or -1.
    int indexOf(std::string key) const;
    int size() const;
    // "{" pairs "}", the first text standing between two pairs; the others
    // are not used.
    std::string toString(std::string between, std::string afterName,
                         std::string beforeValue, std::string afterValue) override;

protected:
    std::vector<Pair> pairs_;
};

}  // namespace orva3::type
