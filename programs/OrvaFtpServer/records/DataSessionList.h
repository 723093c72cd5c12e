#pragma once
// The snapshots of one refresh of the sessions page, numbered 1, 2, 3... in
// the order added. Owned and used by the user-interface thread alone; no lock.
#include <string>

#include "DataSession.h"
#include "orva3/container/ArrayList.h"
#include "orva3/data/Data.h"

class DataSessionList : public orva3::data::Data {
public:
    DataSessionList();
    DataSessionList(const DataSessionList& other);
    DataSessionList& operator=(const DataSessionList& other);
    ~DataSessionList() override;

    // className only.
    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    // Every snapshot removed, maxId 0.
    void clear() override;

    // Number max(maxId, highest id present, 0) + 1 into the snapshot, id and
    // maxId, then a copy appended. Always 1; no duplicate test.
    int add(DataSession& session, int& id);
    // A copy; a cleared snapshot with id -1 when none has the id.
    DataSession findById(int id) const;
    // Every snapshot in the order added.
    const orva3::container::ArrayList<DataSession>& getList() const;

protected:
    orva3::container::ArrayList<DataSession> list_;
    int maxId_;
};
