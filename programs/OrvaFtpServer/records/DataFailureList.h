#pragma once
// The failure rules in evaluation order (the first enabled match wins), with
// maxId, from which add takes new ids. Ids need not be unique: append and
// setMaxId take any value; every lookup acts on the first rule with the id.
//
// Threads: session threads take copies of the global list (getList) while
// the settings window assigns its working copy to it. Every operation,
// copying and assignment included, runs under DataLock.
#include <string>

#include "DataFailure.h"
#include "orva3/container/ArrayList.h"
#include "orva3/data/Data.h"

class DataFailureList : public orva3::data::Data {
public:
    DataFailureList();
    DataFailureList(const DataFailureList& other);
    DataFailureList& operator=(const DataFailureList& other);
    ~DataFailureList() override;

    std::string toString(std::string pairSeparator = ", ", std::string keySeparator = "=",
                         std::string valueOpen = "[", std::string valueClose = "]") override;
    // className only.
    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    // Every rule removed, maxId 0.
    void clear() override;

    int getMaxId() const;
    void setMaxId(int value);
    // New id max(maxId, highest id present, 0) + 1 into the rule and maxId,
    // then a copy appended: 1. No id left below the largest int: -1, nothing
    // changed.
    int add(DataFailure& rule);
    // A copy with its own id; maxId stays.
    void append(const DataFailure& rule);
    // 1 the first rule with the id overwritten whole (its id too), 0 none.
    int update(int id, const DataFailure& rule);
    // 1 the first rule with the id removed, the later ones moving up; 0 none.
    int remove(int id);
    // A copy; a cleared rule with id -1 when none has the id.
    DataFailure findById(int id) const;
    orva3::container::ArrayList<DataFailure> getList() const;

protected:
    orva3::container::ArrayList<DataFailure> list_;
    int maxId_;
};
