#include "orva3/objectstore/ListingWalk.h"

namespace orva3::objectstore {

const char* const ListingWalk::ENDLESS_TEXT = "the object store's listing never ends";

bool ListingWalk::stop()
{
    endless_ = true;
    token_.clear();
    return false;
}

bool ListingWalk::another(const S3Answers::ListPage& page)
{
    if (endless_) return false;
    if (!page.truncated || page.nextToken.empty()) {
        token_.clear();
        return false;
    }
    const std::int64_t brought = static_cast<std::int64_t>(page.objects.size() + page.prefixes.size());
    keys_ += brought;
    emptyPages_ = brought == 0 ? emptyPages_ + 1 : 0;
    // A token asked with before leads round again; so many keys or empty
    // pages are a store that does not stop.
    if (!tokens_.insert(page.nextToken).second || keys_ > MOST_KEYS || emptyPages_ > MOST_EMPTY_PAGES)
        return stop();
    token_ = page.nextToken;
    return true;
}

}  // namespace orva3::objectstore
