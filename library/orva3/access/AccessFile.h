#pragma once
// The access protocol over a Win32 file handle. The record gives the path
// (getFullPathName) and the open mode (getMode); reading fills the record's
// file information (attributes, size, times). The object owns its handle.
#include <string>

#include <win32/handle.h>

#include "orva3/access/Access.h"

namespace orva3::access {

class AccessFile : public Access {
public:
    AccessFile();
    ~AccessFile() override;

    AccessFile(const AccessFile&) = delete;
    AccessFile& operator=(const AccessFile&) = delete;

    // Mode 1 read an existing file, 2 read/write created anew, 3 read/write
    // opened or created, 4 all access opened or created. 1 opened, -1 not
    // opened (also for another mode), -2 opened over an existing file.
    int openFile(std::string path, int mode);
    // Always 1.
    int closeFile();
    // Up to size bytes at the current position replace text: 1 read, -1 end
    // of file, -2 failed or no file open (text unchanged).
    int readText(std::string& text, int size);
    bool writeText(std::string text);
    // Attributes, size and the three times (local) of the open file.
    data::DataFile* getFileInfo(data::DataFile* record);

    // 1 for opened (over an existing file too), -1 otherwise.
    int open(data::DataFile* record) override;
    int close(data::DataFile* record) override;
    int flush(data::DataFile* record) override;
    int write(data::DataFile* record) override;
    int read(data::DataFile* record) override;
    // The record's text form into the file: 1 written, 0 not.
    virtual int writeData(data::DataFile* record);
    // Reads the file to its end, then its information into the record: -1
    // after a complete read, -2 after a failed one.
    virtual int readData(data::DataFile* record);

    bool isOpen() const;

protected:
    HANDLE handle_;
};

}  // namespace orva3::access
