#include "orva3/ftp/ListingStream.h"

#include <algorithm>
#include <utility>

namespace orva3::net {

namespace {

// Room beyond the part's size for the line that fills it: the longest long
// line (a name of MAX_PATH bytes, as UTF-8 on the wire, and the columns).
constexpr std::size_t LONGEST_LINE = 4096;
// A part size beyond it (a listing sent whole) grows its text as it needs.
constexpr std::size_t LARGEST_RESERVE = 1024 * 1024;

}  // namespace

ListingStream::ListingStream(std::size_t partSize, Send send)
    : partSize_(partSize > 0 ? partSize : 1), send_(std::move(send))
{
    text_.reserve(std::min(partSize_, LARGEST_RESERVE) + LONGEST_LINE);
}

std::string& ListingStream::line()
{
    if (taking_ && text_.size() >= partSize_) {
        taking_ = send_(text_, false);
    }
    // The reserve is kept: no part after the first allocates.
    if (text_.size() >= partSize_ || !taking_) text_.clear();
    return text_;
}

bool ListingStream::finish()
{
    if (taking_) taking_ = send_(text_, true);
    text_.clear();
    return taking_;
}

}  // namespace orva3::net
