#pragma once
// Base of the stored records that carry creator and updater stamps (accounts,
// failure rules, session snapshots). Records are values: copied freely, no
// lock; one record is never changed by one thread while another uses it.
#include <string>

#include "orva3/data/Data.h"
#include "orva3/type/DateTime.h"

class DataRecord : public orva3::data::Data {
public:
    DataRecord();
    DataRecord(const DataRecord& other);
    DataRecord& operator=(const DataRecord& other);
    ~DataRecord() override;

    // className, then the four stamps.
    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    void clear() override;

    void setCreateUid(int value);
    int getCreateUid() const;
    void setCreateDate(orva3::type::DateTime value);
    orva3::type::DateTime getCreateDate() const;
    void setUpdateUid(int value);
    int getUpdateUid() const;
    void setUpdateDate(orva3::type::DateTime value);
    orva3::type::DateTime getUpdateDate() const;

protected:
    // The four stamps, for the subclasses' text forms, which list them last.
    void addStamps();

    int createUid_;
    orva3::type::DateTime createDate_;
    int updateUid_;
    orva3::type::DateTime updateDate_;
};
