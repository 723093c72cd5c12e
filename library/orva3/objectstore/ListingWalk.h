#pragma once
// The pages of one listing of a store, walked in turn and bounded. A store
// answers a page and, when more follows, a token to ask for the next. A
// store that is broken (or hostile) can say "more follows" for ever: the
// same token again, tokens that come round again, or empty pages without
// end. A walk that meets one of those stops and says so, rather than asking
// while its session's client has long gone. Empty pages are let through up
// to a bound, since a store may answer one where keys were deleted.
#include <cstdint>
#include <string>
#include <unordered_set>

#include "orva3/objectstore/S3Answers.h"

namespace orva3::objectstore {

class ListingWalk {
public:
    // Keys one listing may bring before it counts as endless: far beyond
    // any folder a person lists or a rename copies.
    static constexpr std::int64_t MOST_KEYS = 10'000'000;
    // Empty pages one after another that still say more follows.
    static constexpr int MOST_EMPTY_PAGES = 100;

    // After each page: true when another is to be asked for (token() is
    // its token); false at the listing's end, or when it proved endless.
    bool another(const S3Answers::ListPage& page);
    const std::string& token() const { return token_; }
    bool endless() const { return endless_; }
    // Why it stopped, for a refusal's or a record's text.
    static const char* const ENDLESS_TEXT;

private:
    bool stop();

    std::string token_;
    std::unordered_set<std::string> tokens_;
    std::int64_t keys_ = 0;
    int emptyPages_ = 0;
    bool endless_ = false;
};

}  // namespace orva3::objectstore
