#pragma once
// The server's write of one data file (config.xml, the other settings
// files of cnf, account.xml, failure.xml) over the version it read: never
// over one changed on disk since (DataFileStamp.h). A changed file is left
// as it is; the server's own version goes beside it under the name with the
// time of the write, config.xml.2026-12-15T08-01-02 (UTC; "-2", "-3" after
// it when that name is taken), with the kept file's mode, and 3000102 names
// both. Either file is written whole or not at all (a temporary file and a
// rename). Called with the data folder's lock held.
#include <ctime>
#include <functional>
#include <string>

#include "../records/DataFileStamp.h"

class DataFileWriteBack {
public:
    DataFileWriteBack() = delete;

    // write writes the server's version to the Win32 path it is given and
    // says whether it did. The path written (path itself or the dated one
    // beside it), empty when nothing could be written.
    static std::string write(const std::string& path, const DataFileStamp& read,
                             const std::function<bool(const std::string&)>& write);

    // The dated name beside path for a write at when (no check of what is
    // there).
    static std::string besideName(const std::string& path, std::time_t when);
};
