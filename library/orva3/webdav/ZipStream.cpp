/*
 * Makes the bytes that frame a zip's entries and keeps what the directory at the end must repeat,
 * while the caller sends the files' data itself. The order is beginEntry, addData for each piece,
 * endEntry, and finish after the last entry; addData and endEntry work on the entry begun last.
 * offset_ counts the bytes as they are made or reported, so they must all go out, in that order,
 * for the recorded offsets to hold.
 */
#include "orva3/webdav/ZipStream.h"

#include <zlib.h>

#include <ctime>

namespace orva3::webdav {

namespace {

// Data descriptor follows (bit 3); names are UTF-8 (bit 11).
constexpr std::uint16_t FLAGS = 0x0808;
constexpr std::uint16_t VERSION = 20;
// Each entry's fixed bytes: local header 30, descriptor 16, central 46.
constexpr std::uint64_t PER_ENTRY = 30 + 16 + 46;
constexpr std::uint64_t END_BYTES = 22;

void put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low byte first, as zip wants it: 0x04034b50 goes out as 50 4b 03 04. Bits above the 32nd are
// dropped.
void put32(std::string& out, std::uint64_t value)
{
    put16(out, static_cast<std::uint32_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint32_t>((value >> 16) & 0xFFFF));
}

}  // namespace

bool ZipStream::fits(std::uint64_t dataBytes, std::uint64_t entries, std::uint64_t nameBytes)
{
    // A plain zip counts its entries in 16 bits.
    if (entries >= 0xFFFF) return false;
    // Names count twice, in the local header and in the directory: a 5-byte file "a.txt" takes 5 +
    // 92 + 10 + 22 = 129 bytes.
    return dataBytes + entries * PER_ENTRY + 2 * nameBytes + END_BYTES <= MOST;
}

std::string ZipStream::beginEntry(const std::string& name, std::int64_t modifiedUnixSeconds)
{
    Written entry;
    entry.name = name;
    // Taken before the header is counted, since the directory points at the header's first byte.
    entry.offset = offset_;
    // DOS times are local, in two-second steps, from 1980.
    const std::time_t seconds = static_cast<std::time_t>(modifiedUnixSeconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) != nullptr && local.tm_year >= 80) {
        // 08:49:37 on 6 November 1994 gives 8, 49 and 18 (read back as 36 seconds), and 14, 11 and
        // 6.
        entry.time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
        entry.date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    } else {
        // 1 January 1980, the earliest date there is: a month or day of 0 would be none.
        entry.date = (1 << 5) | 1;
    }
    // zlib's starting value; an entry without data, such as a folder, keeps it.
    entry.crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    std::string out;
    put32(out, 0x04034b50);
    put16(out, VERSION);
    put16(out, FLAGS);
    put16(out, 0);  // stored
    put16(out, entry.time);
    put16(out, entry.date);
    put32(out, 0);  // CRC, sizes: in the descriptor
    put32(out, 0);
    put32(out, 0);
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    out += name;
    offset_ += out.size();
    entries_.push_back(std::move(entry));
    return out;
}

void ZipStream::addData(const char* data, std::size_t size)
{
    Written& entry = entries_.back();
    entry.crc = static_cast<std::uint32_t>(
        crc32(entry.crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
    entry.size += size;
    offset_ += size;
}

std::string ZipStream::endEntry()
{
    const Written& entry = entries_.back();
    std::string out;
    put32(out, 0x08074b50);
    put32(out, entry.crc);
    put32(out, entry.size);
    put32(out, entry.size);
    offset_ += out.size();
    return out;
}

std::string ZipStream::finish()
{
    std::string out;
    for (const Written& entry : entries_) {
        const bool folder = !entry.name.empty() && entry.name.back() == '/';
        put32(out, 0x02014b50);
        // The 3 makes a reader take the attributes' high half as a Unix mode.
        put16(out, (3 << 8) | VERSION);  // made on Unix
        put16(out, VERSION);
        put16(out, FLAGS);
        put16(out, 0);
        put16(out, entry.time);
        put16(out, entry.date);
        put32(out, entry.crc);
        put32(out, entry.size);
        put32(out, entry.size);
        put16(out, static_cast<std::uint32_t>(entry.name.size()));
        put16(out, 0);  // extra
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        // Unix mode in the high half, DOS's folder bit in the low.
        put32(out, folder ? ((040755ULL << 16) | 0x10) : (0100644ULL << 16));
        put32(out, entry.offset);
        out += entry.name;
    }
    // Measured before the end record joins the same string.
    const std::uint64_t directoryBytes = out.size();
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries_.size()));
    put16(out, static_cast<std::uint32_t>(entries_.size()));
    put32(out, directoryBytes);
    // finish adds nothing to offset_, so it still tells where the directory starts.
    put32(out, offset_);
    put16(out, 0);
    return out;
}

}  // namespace orva3::webdav
