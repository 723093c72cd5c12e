#pragma once
// Reads and writes the account groups as dat\group.xml (GroupFields.h), as
// AccessAccount does account.xml. A missing file is no group at all.
#include <string>

#include "DataAccountList.h"
#include "XmlReadState.h"
#include "orva3/xml/XmlDom.h"

class AccessGroup : public orva3::xml::XmlDom {
public:
    // Below the data folder (Win32 form).
    static const char* const FILE;  // "\dat\group.xml"

    // Clears the list, then adds each group with the id it carries (a name
    // already read is dropped). getReadState says how the file read.
    void read(const std::string& path, DataAccountList& list);
    // True when the file now holds the list; false, old file untouched,
    // when it could not be written.
    bool write(const std::string& path, const DataAccountList& list);

    int getReadState() const { return readState_; }

private:
    int readState_ = XmlReadState::NOT_READ;
};
