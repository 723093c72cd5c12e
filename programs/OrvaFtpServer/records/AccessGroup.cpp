/*
 * Loads and stores groups in the same record and list types as accounts, but with the field table
 * GroupFields::all(). The table serves both directions, which keeps the written and the read
 * elements alike.
 */
#include "AccessGroup.h"

#include "DataLock.h"
#include "GroupFields.h"

const char* const AccessGroup::FILE = "\\dat\\group.xml";

void AccessGroup::read(const std::string& path, DataAccountList& list)
{
    list.clear();
    readState_ = RecordFields::readList<DataAccount>(
        *this, path, "groups", "group", GroupFields::all(),
        [&list](const DataAccount& group) { list.addLoaded(group); }, [&list](int maxId) { list.setMaxId(maxId); });
}

bool AccessGroup::write(const std::string& path, const DataAccountList& list)
{
    orva3::container::ArrayList<DataAccount> groups;
    int maxId = 0;
    {
        // One guard spans both calls, so no change made under DataLock can slip between the rows
        // and maxId.
        DataLock::Guard guard(DataLock::get());
        groups = list.getList();
        maxId = list.getMaxId();
    }
    return RecordFields::writeList<DataAccount>(*this, path, "groups", "group", GroupFields::all(), groups, maxId);
}
