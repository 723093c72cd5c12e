/*
 * Holds a growing block of bytes from malloc with a used length, a capacity and an optional length
 * limit. The append and add calls end up in append(const void*, int), which applies the limit and
 * grows the block for them; the copying calls read only the used part. A caller can also fill the
 * block directly: makeRoom first, then write, then keep with the count written. Removing bytes
 * shortens the length but holds on to the block for reuse.
 */
#include "orva3/type/Binary.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "orva3/UtilityNumber.h"

namespace orva3::type {

namespace {

const int DEFAULT_CAPACITY = 256;

}  // namespace

// block_ has to be null before initialize runs, as that frees the old block first.
Binary::Binary(int capacity) : capacity_(0), maximumLength_(-1), length_(0), block_(nullptr) {
    initialize(capacity);
}

Binary::~Binary() {
    release();
}

void Binary::initialize(int capacity) {
    if (capacity <= 0) {
        capacity = DEFAULT_CAPACITY;
    }
    release();
    block_ = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity)));
    if (block_ == nullptr) {
        // Nothing sensible can run without the first block.
        std::_Exit(-1);
    }
    capacity_ = capacity;
    maximumLength_ = -1;
    length_ = 0;
}

void Binary::release() {
    std::free(block_);
    // free ignores null, so release may run twice.
    block_ = nullptr;
    capacity_ = 0;
    length_ = 0;
}

// Returns the count stored, which a limit can make smaller than asked: with length 6, limit 8 and
// count 5, newLength drops from 11 to 8 and 2 bytes are stored. A block already at its limit
// answers 0, not -1.
int Binary::append(const void* bytes, int count) {
    // A negative count or a missing source would make the copy below run
    // wild; refuse them like a block that cannot grow.
    if (count < 0 || (bytes == nullptr && count > 0)) {
        return -1;
    }
    // Added in 64 bits, so that a sum above INT_MAX is refused below and does not overflow.
    std::int64_t newLength = static_cast<std::int64_t>(length_) + count;
    if (maximumLength_ >= 0 && newLength >= maximumLength_) {
        // Keep what fits, drop the rest.
        newLength = maximumLength_ > length_ ? maximumLength_ : length_;
        count = static_cast<int>(newLength - length_);
    }
    if (newLength > INT_MAX) {
        return -1;
    }
    if (newLength > capacity_) {
        void* grown = std::realloc(block_, static_cast<std::size_t>(newLength));
        // On failure realloc leaves the old block valid, so block_ is overwritten only after this
        // test.
        if (grown == nullptr) {
            return -1;
        }
        block_ = static_cast<unsigned char*>(grown);
        capacity_ = static_cast<int>(newLength);
    }
    if (count > 0) {
        std::memcpy(block_ + length_, bytes, static_cast<std::size_t>(count));
    }
    length_ += count;
    return count;
}

int Binary::append(char byte) {
    return append(&byte, 1);
}

int Binary::append(const std::vector<unsigned char>& bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return -1;
    }
    // An empty vector appends nothing and answers 0.
    return append(bytes.data(), static_cast<int>(bytes.size()));
}

int Binary::addByte(unsigned char byte) {
    return append(static_cast<char>(byte));
}

int Binary::addBytes(const std::vector<unsigned char>& bytes) {
    return append(bytes);
}

// Points into the live block; growing it or calling initialize can make the pointer stale.
const unsigned char* Binary::getBytes() const {
    return block_;
}

// The length drops to 0 even if this fails, and the limit is not applied.
unsigned char* Binary::makeRoom(int count) {
    length_ = 0;
    if (count < 0) {
        return nullptr;
    }
    if (count > capacity_) {
        void* grown = std::realloc(block_, static_cast<std::size_t>(count));
        if (grown == nullptr) {
            return nullptr;
        }
        block_ = static_cast<unsigned char*>(grown);
        capacity_ = count;
    }
    return block_;
}

// Cut to the capacity: keep(300) on 256 bytes gives 256.
void Binary::keep(int count) {
    length_ = count < 0 ? 0 : (count > capacity_ ? capacity_ : count);
}

void Binary::clear() {
    removeAll();
}

// With length 10, remove(7, 5) takes the last 3 bytes and returns 3.
int Binary::remove(int position, int count) {
    if (position < 0 || position >= length_ || count < 0) {
        return -1;
    }
    if (static_cast<std::int64_t>(position) + count > length_) {
        count = length_ - position;
    }
    std::memmove(block_ + position, block_ + position + count,
                 static_cast<std::size_t>(length_ - position - count));
    length_ -= count;
    return count;
}

// An empty block answers -1, as position 0 is then outside; clear ignores that.
int Binary::removeAll() {
    return remove(0, length_);
}

int Binary::getLength() const {
    return length_;
}

int Binary::copyTo(void* destination, int count) const {
    return copyTo(0, destination, count);
}

int Binary::copyTo(int position, void* destination, int count) const {
    if (position < 0 || position >= length_ || count < 0 || (destination == nullptr && count > 0)) {
        return -1;
    }
    if (static_cast<std::int64_t>(position) + count > length_) {
        count = length_ - position;
    }
    if (count > 0) {
        std::memcpy(destination, block_ + position, static_cast<std::size_t>(count));
    }
    return count;
}

std::vector<unsigned char> Binary::toVector() const {
    if (length_ == 0) {
        return {};
    }
    return std::vector<unsigned char>(block_, block_ + length_);
}

// byteSeparator follows every byte, the last included; groupSeparator comes before bytes 8, 16 and
// so on.
std::string Binary::toString(std::string groupSeparator, std::string byteSeparator, std::string,
                             std::string) {
    std::string text;
    for (int i = 0; i < length_; ++i) {
        if (i > 0 && i % 8 == 0) {
            text += groupSeparator;
        }
        text += UtilityNumber::byteToHex(block_[i]);
        text += byteSeparator;
    }
    return text;
}

std::string Binary::describe(std::string groupSeparator, std::string byteSeparator,
                             std::string unused1, std::string unused2) {
    return Object::describe(groupSeparator, byteSeparator, unused1, unused2);
}

}  // namespace orva3::type
