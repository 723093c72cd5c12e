#pragma once
// The local storage's open files and listings: the platform's file handles
// and directory scans behind the storage's interfaces. Only LocalStorage
// makes them.
#include <cstdint>
#include <string>

#include <win32/file.h>
#include <win32/types.h>

#include "orva3/file/FileSystemRoot.h"
#include "orva3/storage/Entry.h"
#include "orva3/storage/FileReader.h"
#include "orva3/storage/FileWriter.h"
#include "orva3/storage/Listing.h"
#include "orva3/storage/Storage.h"

namespace orva3::storage::local {

// A Win32 file time as ticks.
std::int64_t ticksOf(const FILETIME& time);
// The facts a scan handed out, as an entry (mode as the scan read it). A
// regular file's entity tag is its size, its time and the fingerprint the
// scan keeps in the record's reserved words (its device, inode and times
// to the nanosecond): none where the scan read no status (names alone).
void fillEntry(Entry& entry, const WIN32_FIND_DATAA& found, unsigned int mode);

// An open file of the platform with what its last failure said: what a
// local reader and writer share.
class LocalHandle {
public:
    // Takes the open handle over; realPath: where it was found.
    LocalHandle(HANDLE file, std::string realPath);
    ~LocalHandle();
    LocalHandle(const LocalHandle&) = delete;
    LocalHandle& operator=(const LocalHandle&) = delete;

    HANDLE get() const { return file_; }
    const std::string& location() const { return realPath_; }
    Fault fault() const { return fault_; }
    std::uint32_t error() const { return error_; }
    std::int64_t size() const;
    // Keeps what the last failed call's Win32 error says; -1.
    int failed();
    // A read or write at an offset, the position put back afterwards.
    template <typename Move>
    int atOffset(std::int64_t offset, Move move);

private:
    HANDLE file_;
    std::string realPath_;
    Fault fault_ = Fault::NONE;
    std::uint32_t error_ = 0;
};

class LocalReader : public FileReader {
public:
    LocalReader(HANDLE file, std::string realPath);

    std::int64_t size() override;
    std::int64_t modified() override;
    int read(char* buffer, int length) override;
    int readAt(std::int64_t offset, char* buffer, int length) override;
    bool canTransmit() const override;
    int transmit(int connection, int length) override;
    Fault fault() const override;
    std::uint32_t error() const override;
    const std::string& location() const override;

private:
    LocalHandle file_;
};

class LocalWriter : public FileWriter {
public:
    LocalWriter(HANDLE file, std::string realPath);

    int write(const char* bytes, int length) override;
    int writeAt(std::int64_t offset, const char* bytes, int length) override;
    std::int64_t size() override;
    bool resize(std::int64_t size) override;
    bool sync() override;
    Fault fault() const override;
    std::uint32_t error() const override;
    const std::string& location() const override;

private:
    LocalHandle file_;
};

// One scan of a folder (or of the entries one name or pattern finds).
class LocalListing : public Listing {
public:
    // What the rights of a folder's entries are worked out from (RIGHTS):
    // the listed folder's own, its parent's, whether it is the root, and
    // whether the real path of a plain name in it is the folder's text and
    // the name (then prefixLength: that text's length with its separator).
    struct Rights {
        int listed = 0;
        int above = 0;
        bool root = false;
        bool plainKnown = false;
        std::size_t prefixLength = 0;
    };

    // Takes the scan over with the first entry it found; files and path
    // for the rights that need a look-up of their own.
    LocalListing(HANDLE find, const WIN32_FIND_DATAA& first, Storage::Facts facts, Rights rights,
                 file::FileSystemRoot& files, std::string path);
    ~LocalListing() override;

    bool next(Entry& entry) override;

private:
    HANDLE find_;
    // The scan held for its entries after the first and their rights
    // (closed through find_).
    win32::FindScan scan_;
    WIN32_FIND_DATAA found_;
    bool first_ = true;
    Storage::Facts facts_;
    Rights rights_;
    file::FileSystemRoot& files_;
    std::string path_;
};

}  // namespace orva3::storage::local
