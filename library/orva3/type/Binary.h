#pragma once
// Growable buffer of raw bytes in one C-heap block. The block only grows,
// and each growth is to the exact size needed. Owns its block, so it is
// neither copied nor assigned. Not shared between threads.
#include <string>
#include <vector>

#include "orva3/type/Type.h"

namespace orva3::type {

class Binary : public Type {
public:
    // A capacity not above 0 means 256. Ends the process (status -1) when
    // the first block cannot be had.
    explicit Binary(int capacity);
    Binary(const Binary&) = delete;
    Binary& operator=(const Binary&) = delete;
    virtual ~Binary();

    // (Re)starts the buffer: a new empty block, no maximum.
    void initialize(int capacity);
    // Gives the block back; the buffer holds none afterwards.
    void release();

    // Each answers the number of bytes appended, or -1 when the block
    // cannot grow (or the arguments make no sense); on -1 nothing changes.
    int append(const void* bytes, int count);
    int append(char byte);
    int append(const std::vector<unsigned char>& bytes);
    int addByte(unsigned char byte);
    int addBytes(const std::vector<unsigned char>& bytes);

    // Removes every byte; the block stays.
    void clear() override;
    // Number of bytes removed, or -1 for a position outside the bytes held.
    int remove(int position, int count);
    // -1 when the buffer was already empty.
    int removeAll();
    int getLength() const;

    // Number of bytes copied, or -1 for a position outside the bytes held
    // (an empty buffer included).
    int copyTo(void* destination, int count) const;
    int copyTo(int position, void* destination, int count) const;
    std::vector<unsigned char> toVector() const;
    // The bytes held (getLength of them), for a reader that must not copy.
    const unsigned char* getBytes() const;
    // Empties the buffer and makes room for count bytes at its start, for a
    // writer that fills them in place: where they go, or null when the
    // block cannot grow. keep then says how many of them are held.
    unsigned char* makeRoom(int count);
    void keep(int count);

    // Hex dump: two upper-case digits per byte, each followed by the byte
    // separator; the group separator before every eighth byte after the
    // first. The last two texts are not used.
    std::string toString(std::string groupSeparator, std::string byteSeparator,
                         std::string unused1, std::string unused2) override;
    std::string describe(std::string groupSeparator, std::string byteSeparator,
                         std::string unused1, std::string unused2) override;

protected:
    int capacity_;
    int maximumLength_;  // -1: no maximum
    int length_;
    unsigned char* block_;
};

}  // namespace orva3::type
