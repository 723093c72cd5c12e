#pragma once
// LIST's long form, written straight onto the listing's text, one line an
// entry: the type ("d" or "-"), the owner's rights three times, a link
// count of 1, the fixed words "owner" and "group", the size, the last
// write in local time ("Mon dd hh:mm" in the current year, "Mon dd yyyy"
// otherwise) and the name:
//   "-rw-rw-rw-   1 owner    group             1234 Dec 31 2019 old.txt"
// A folder's files are mostly written within a few minutes, so the date
// text of the last minute met is kept and reused rather than formed again.
// One listing's object; no lock.
#include <win32/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orva3/storage/Entry.h"

namespace orva3::net {

class ListingLongLines {
public:
    // currentYear: this year in local time; localOffset: the local time's
    // offset in file-time ticks (UtilityFile::getLocalTimeOffset).
    ListingLongLines(int currentYear, std::int64_t localOffset);

    // Appends the line of the listed entry, CR LF included, under the name
    // given; its mode holds the permission bits behind its rights.
    void append(std::string& listing, const storage::Entry& entry, std::string_view name);

private:
    // The date text of the local file time, " Mar  5  9:07" or
    // " Dec 31 2019", into date_.
    void formDate(const FILETIME& local);

    int currentYear_;
    std::int64_t localOffset_;
    // The local minute date_ shows (file-time ticks / one minute's);
    // UINT64_MAX while it shows none.
    std::uint64_t minute_ = UINT64_MAX;
    char date_[40] = {};
    std::size_t dateLength_ = 0;
};

}  // namespace orva3::net
