#pragma once
// The file utilities that build records of orva3::data: an open file's
// times and a file's access-control list. They live with the records, in
// the data library, so that the core's UtilityFile includes nothing of it.
//
// Paths are as UtilityFile takes them. No state: any thread may call any of
// them.
#include <string>
#include <vector>
#include <win32/types.h>

#include "orva3/UtilityFile.h"
#include "orva3/data/DataFileSecurity.h"
#include "orva3/data/DataFileTimeStamp.h"

namespace orva3 {

class UtilityFileRecords {
public:
    UtilityFileRecords() = delete;

    // The open file's three times in local time; the cleared record for a
    // null handle or when the times cannot be read.
    static data::DataFileTimeStamp getFileTimeStamp(HANDLE file);

    // One record per entry of the file's access-control list, in list order;
    // empty when the list cannot be read or there is none.
    static std::vector<data::DataFileSecurity> getSecurities(const std::string& path);
    // getSecurities of a security descriptor already read (one with a
    // DACL part), each entry's account named by lookUp: a listing reads
    // each file once and names each account once.
    static std::vector<data::DataFileSecurity> readSecurities(void* descriptor,
                                                              const UtilityFile::AccountLookUp& lookUp);
};

}  // namespace orva3
