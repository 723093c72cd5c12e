#pragma once
// Base of the stored records that carry creator and updater stamps (accounts,
// failure rules, session snapshots). Records are values: copied freely, no
// lock; one record is never changed by one thread while another uses it.
//
// The version counts a record's edits (RecordVersions.h): each write of an
// editor that changes the record takes it one on, so that an editor that
// read version N and finds another there knows someone else wrote it
// meanwhile. A record of a file or a store written before versions were
// kept reads as 0. It is no part of the text form.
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
    void setVersion(int value);
    int getVersion() const;

protected:
    // The four stamps, for the subclasses' text forms, which list them last.
    void addStamps();

    int createUid_;
    orva3::type::DateTime createDate_;
    int updateUid_;
    orva3::type::DateTime updateDate_;
    int version_ = 0;
};
