/*
 * Stores the two lists of a directory node; both getters return copies, so a change to a returned
 * list reaches the record only when it is set again.
 */
#include "orva3/data/DataDirectory.h"

#include <utility>

namespace orva3::data {

DataDirectory::DataDirectory()
{
    clear();
}

DataDirectory::~DataDirectory() {}

void DataDirectory::clear()
{
    files_.clear();
}

void DataDirectory::setFiles(std::vector<DataFile> files) { files_ = std::move(files); }
std::vector<DataFile> DataDirectory::getFiles() const { return files_; }

void DataDirectory::setDirectories(std::vector<DataDirectory> directories)
{
    directories_ = std::move(directories);
}

std::vector<DataDirectory> DataDirectory::getDirectories() const { return directories_; }

}  // namespace orva3::data
