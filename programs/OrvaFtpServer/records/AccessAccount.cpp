#include "AccessAccount.h"

#include "AccountFields.h"
#include "DataLock.h"

AccessAccount::AccessAccount() : readState_(XmlReadState::NOT_READ) {}

AccessAccount::~AccessAccount() {}

void AccessAccount::read(std::string path, DataAccountList& list)
{
    list.clear();
    readState_ = RecordFields::readList<DataAccount>(
        *this, path, "accounts", "account", AccountFields::all(),
        // A second account of a name already read is dropped.
        [&list](const DataAccount& account) { list.addLoaded(account); },
        [&list](int maxId) { list.setMaxId(maxId); });
}

bool AccessAccount::write(std::string path, const DataAccountList& list)
{
    orva3::container::ArrayList<DataAccount> accounts;
    int maxId = 0;
    {
        // The rows and maxId of one state, not of two sides of an Apply.
        DataLock::Guard guard(DataLock::get());
        accounts = list.getList();
        maxId = list.getMaxId();
    }
    return RecordFields::writeList<DataAccount>(*this, path, "accounts", "account", AccountFields::all(), accounts,
                                                maxId);
}

int AccessAccount::getReadState() const
{
    return readState_;
}
