#pragma once
// A zip archive written as it streams out, with no temporary file: each
// entry stored as it is (no compression: what a browser's download of a
// folder needs is one file, not a smaller one), its CRC-32 (zlib's) and
// size told after its data in a data descriptor, and the central
// directory at the end. Plain zip, not Zip64: an archive and its entries
// stay below 4 GiB (see fits).
#include <cstdint>
#include <string>
#include <vector>

namespace orva3::webdav {

class ZipStream {
public:
    // The most an archive may hold, its headers included.
    static constexpr std::uint64_t MOST = 0xFFFFFFFFULL;
    // Whether entries of these names and total size fit a plain zip.
    static bool fits(std::uint64_t dataBytes, std::uint64_t entries, std::uint64_t nameBytes);

    // The bytes that begin an entry (a folder's name ends with "/"; names
    // are UTF-8, below the archive's top).
    std::string beginEntry(const std::string& name, std::int64_t modifiedUnixSeconds);
    // The entry's data as it goes out.
    void addData(const char* data, std::size_t size);
    // The bytes that end the entry (its data descriptor).
    std::string endEntry();
    // The central directory and its end: the archive's last bytes.
    std::string finish();

private:
    struct Written {
        std::string name;
        std::uint16_t time = 0;
        std::uint16_t date = 0;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
    };
    std::vector<Written> entries_;
    std::uint64_t offset_ = 0;
};

}  // namespace orva3::webdav
