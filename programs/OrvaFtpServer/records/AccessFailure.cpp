/*
 * Carries failure rules between a DataFailureList and their XML file. Both directions go through
 * the one table FailureFields::all() and the same two element names, so a change there alters what
 * is written and what is found again.
 */
#include "AccessFailure.h"

#include "DataLock.h"
#include "FailureFields.h"

const char* const AccessFailure::LINE_BREAK_MARK = "&#xA";

AccessFailure::AccessFailure() : readState_(XmlReadState::NOT_READ) {}

AccessFailure::~AccessFailure() {}

void AccessFailure::read(std::string path, DataFailureList& list)
{
    readState_ = RecordFields::readList<DataFailure>(
        *this, path, "failures", "failure", FailureFields::all(),
        [&list](const DataFailure& rule) { list.append(rule); }, [&list](int maxId) { list.setMaxId(maxId); });
}

bool AccessFailure::write(std::string path, const DataFailureList& list)
{
    orva3::container::ArrayList<DataFailure> rules;
    int maxId = 0;
    {
        // The rows and maxId of one state, not of two sides of an Apply.
        DataLock::Guard guard(DataLock::get());
        rules = list.getList();
        maxId = list.getMaxId();
    }
    // Runs after the guard's block has ended, on the local copies, so DataLock is not held during
    // the file work.
    return RecordFields::writeList<DataFailure>(*this, path, "failures", "failure", FailureFields::all(), rules, maxId);
}

int AccessFailure::getReadState() const
{
    return readState_;
}
