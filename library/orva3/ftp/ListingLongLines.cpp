/*
 * Builds one listing line per call: the fixed-width columns are laid out in a stack buffer, then
 * added to the caller's text with the name and CR LF. The date columns come from a small cache
 * that append refreshes through formDate only when the entry's local minute differs from the
 * previous one. That cache changes on each refresh, so one object must not serve two threads at
 * once.
 */
#include "orva3/ftp/ListingLongLines.h"

#include <win32/time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityFile.h"

namespace orva3::net {

namespace {

constexpr std::uint64_t FILE_TICKS_PER_MINUTE = 60ULL * 10000000ULL;
// Link count, owner and group: the same for every entry.
constexpr const char FIXED_COLUMNS[] = "   1 owner    group  ";
// A minimum, not a limit: 1234 gets 11 blanks before it, while a size of 16 digits is written
// whole and shifts the rest of its line.
constexpr std::size_t SIZE_COLUMN_WIDTH = 15;

}  // namespace

ListingLongLines::ListingLongLines(int currentYear, std::int64_t localOffset)
    : currentYear_(currentYear), localOffset_(localOffset)
{
}

void ListingLongLines::append(std::string& listing, const storage::Entry& entry, std::string_view name)
{
    // The columns before the name are made in one buffer and appended in
    // one piece: a listing runs this for every entry of its folder.
    char head[128];
    // Nothing below checks the room left. The most it can take is 1 + 9 + 21 + 24 + 39 + 1 = 95
    // bytes, so a wider column must be counted against the 128.
    char* at = head;
    *at++ = entry.folder ? 'd' : '-';
    // Only the owner's bits are read: mode 0644 shows as rw-rw-rw-.
    const char triple[3] = {(entry.mode & 0400) != 0 ? 'r' : '-', (entry.mode & 0200) != 0 ? 'w' : '-',
                            (entry.mode & 0100) != 0 ? 'x' : '-'};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(at, triple, 3);
        at += 3;
    }
    std::memcpy(at, FIXED_COLUMNS, sizeof FIXED_COLUMNS - 1);
    at += sizeof FIXED_COLUMNS - 1;
    char digits[24];
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, entry.size).ptr - digits);
    if (length < SIZE_COLUMN_WIDTH) {
        std::memset(at, ' ', SIZE_COLUMN_WIDTH - length);
        at += SIZE_COLUMN_WIDTH - length;
    }
    std::memcpy(at, digits, length);
    at += length;

    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(entry.modified) & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(entry.modified) >> 32);
    const FILETIME local = UtilityFile::toLocalFileTime(written, localOffset_);
    const std::uint64_t minute =
        ((std::uint64_t{local.dwHighDateTime} << 32) | local.dwLowDateTime) / FILE_TICKS_PER_MINUTE;
    // The starting UINT64_MAX can't equal a quotient, so the first entry always forms its date.
    if (minute != minute_) {
        formDate(local);
        minute_ = minute;
    }
    std::memcpy(at, date_, dateLength_);
    at += dateLength_;
    *at++ = ' ';
    listing.append(head, static_cast<std::size_t>(at - head));
    listing.append(name);
    listing.append("\r\n", 2);
}

void ListingLongLines::formDate(const FILETIME& local)
{
    SYSTEMTIME written = {};
    FileTimeToSystemTime(&local, &written);
    const std::string month = UtilityDateTime::getMonthName(written.wMonth);
    const int count =
        written.wYear == currentYear_
            ? std::snprintf(date_, sizeof date_, " %3s %2d %2d:%02d", month.c_str(), written.wDay,
                            written.wHour, written.wMinute)
            : std::snprintf(date_, sizeof date_, " %3s %2d %4d", month.c_str(), written.wDay,
                            written.wYear);
    // snprintf returns the length the full text needed, even when it was cut, so the count is
    // capped at the 39 characters date_ can hold; an error leaves the date empty.
    dateLength_ = count > 0 ? std::min(static_cast<std::size_t>(count), sizeof date_ - 1) : 0;
}

}  // namespace orva3::net
