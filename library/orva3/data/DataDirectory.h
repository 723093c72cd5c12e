#pragma once
// A directory and what was found in it: its plain files and its
// subdirectories, each subdirectory with its own lists, so the record is a
// tree. A value type: copying it copies the whole subtree. Its text form has
// exactly the keys of a file record; the lists are not written.
#include <vector>

#include "orva3/data/DataFile.h"

namespace orva3::data {

class DataDirectory : public DataFile {
public:
    DataDirectory();
    virtual ~DataDirectory();

    // Empties the file list only (called on fresh records).
    void clear() override;

    void setFiles(std::vector<DataFile> files);
    std::vector<DataFile> getFiles() const;
    void setDirectories(std::vector<DataDirectory> directories);
    std::vector<DataDirectory> getDirectories() const;

protected:
    std::vector<DataFile> files_;
    std::vector<DataDirectory> directories_;
};

}  // namespace orva3::data
