#pragma once
// A listing sent as it is made: its lines go onto one part, and a part that
// has reached its size is handed on before the next line is begun, so a
// folder of any size holds no more than a part (and its longest line) in
// memory, and its first lines leave while the rest are still being read.
// The part's text is reserved once and reused. A line is never split
// between two parts. Once a hand-on fails, the listing takes no more lines:
// the maker stops its scan (taking()).
// One listing's object; no lock.
#include <cstddef>
#include <functional>
#include <string>

namespace orva3::net {

class ListingStream {
public:
    // What a part is given to: its text, and whether it is the listing's
    // last (the whole listing, when it is also the first). False ends the
    // listing.
    using Send = std::function<bool(const std::string& part, bool last)>;

    ListingStream(std::size_t partSize, Send send);

    // The text the next line is appended to (CR LF included); the part
    // before it is handed on first when it has reached the part's size.
    std::string& line();
    // False once a hand-on failed: lines given now go nowhere.
    bool taking() const { return taking_; }
    // Hands on what is left as the last part (an empty one when the listing
    // holds nothing, so that a listing of nothing is still announced). True
    // when every part was taken.
    bool finish();

private:
    std::size_t partSize_;
    Send send_;
    std::string text_;
    bool taking_ = true;
};

}  // namespace orva3::net
