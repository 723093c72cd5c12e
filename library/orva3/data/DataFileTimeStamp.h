#pragma once
// The three times of a file (creation, last write, last access), local time.
// Its own text form is the class name alone; a file record writes it through
// formatTimes.
#include <string>

#include "orva3/data/Data.h"
#include "orva3/type/DateTime.h"

namespace orva3::data {

class DataFileTimeStamp : public Data {
public:
    DataFileTimeStamp();
    virtual ~DataFileTimeStamp();

    // Clears the three date-times.
    void clear() override;

    void setCreationTime(type::DateTime value);
    void setLastWriteTime(type::DateTime value);
    void setLastAccessTime(type::DateTime value);
    type::DateTime getLastWriteTime() const;

    // create=[...]<separator>update=[...]<separator>access=[...], each time as
    // "yyyy/mm/dd hh:mm:ss.mmm"; only the separator between the pairs varies.
    std::string formatTimes(std::string separator) const;

protected:
    type::DateTime creationTime_;
    type::DateTime lastWriteTime_;
    type::DateTime lastAccessTime_;
};

}  // namespace orva3::data
