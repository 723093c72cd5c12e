#pragma once
// One file or directory as the file system reports it, or the path and open
// mode of a file that the access classes open. Paths are real paths of the
// machine (never a session's client path).
#include <cstdint>
#include <string>
#include <vector>

#include "orva3/data/Data.h"
#include "orva3/data/DataFileSecurity.h"
#include "orva3/data/DataFileTimeStamp.h"
#include "orva3/type/DateTime.h"

namespace orva3::data {

class DataFile : public Data {
public:
    DataFile();
    virtual ~DataFile();

    // className, fullPathName, fileName, attribute, size, mode, domain, owner,
    // group, then TimeSTamp=[create=[..],update=[..],access=[..]]. The three
    // date-time fields and the access entries are not written.
    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    // Empties both names, clears the three date-times, size 0, attribute 0x80
    // (normal), mode 4. Owner, domain, group, time stamp and access entries
    // are left as they are.
    void clear() override;

    void setFullPathName(std::string fullPathName);
    std::string getFullPathName() const;
    void setFileName(std::string fileName);
    std::string getFileName() const;
    // Win32 attribute bits (0x10 directory, 0x80 normal, ...).
    void setAttribute(int attribute);
    int getAttribute() const;
    // From the two 32-bit words the Win32 calls give; the low word unsigned.
    void setSize(std::uint32_t low, std::uint32_t high);
    std::int64_t getSize() const;
    void setCreationTime(type::DateTime value);
    void setLastWriteTime(type::DateTime value);
    void setLastAccessTime(type::DateTime value);
    // Open mode of the access classes: 1 read, 2 create anew, 3 open or
    // create (append), 4 all access, open or create.
    int getMode() const;
    void setDomain(std::string domain);
    void setOwner(std::string owner);
    std::string getOwner() const;
    void setGroup(std::string group);
    void setTimeStamp(DataFileTimeStamp timeStamp);
    DataFileTimeStamp getTimeStamp() const;
    void setSecurities(std::vector<DataFileSecurity> securities);
    std::vector<DataFileSecurity> getSecurities() const;

protected:
    std::string fullPathName_;
    std::string fileName_;
    int attribute_;
    std::int64_t size_;
    type::DateTime creationTime_;
    type::DateTime lastWriteTime_;
    type::DateTime lastAccessTime_;
    int mode_;
    std::string domain_;
    std::string owner_;
    std::string group_;
    DataFileTimeStamp timeStamp_;
    std::vector<DataFileSecurity> securities_;
};

}  // namespace orva3::data
