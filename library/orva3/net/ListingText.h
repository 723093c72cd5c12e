#pragma once
// A listing's text as it is made, in blocks of about BLOCK bytes, each
// reserved once: a large listing never grows one text by copying it into a
// larger one (which held the old text and a new one twice its size at
// once), and is sent block by block. Its length is known before anything
// is sent, as the 150 that announces a listing tells it.
#include <cstddef>
#include <string>
#include <vector>

namespace orva3::net {

class ListingText {
public:
    static constexpr std::size_t BLOCK = 256 * 1024;

    // The text the next line goes onto: the last block, or a new one when
    // that one is full. A line is never split between two blocks.
    std::string& line()
    {
        if (blocks_.empty() || blocks_.back().size() >= BLOCK) {
            blocks_.emplace_back();
            // Room for the block and the longest line that may end it.
            blocks_.back().reserve(BLOCK + 4096);
        }
        return blocks_.back();
    }
    std::size_t size() const
    {
        std::size_t total = 0;
        for (const std::string& block : blocks_) total += block.size();
        return total;
    }
    const std::vector<std::string>& blocks() const { return blocks_; }

private:
    std::vector<std::string> blocks_;
};

}  // namespace orva3::net
