/*
 * Keeps the rules in one ArrayList and searches it from the front, so position decides both
 * evaluation order and which of two equal ids is found. Rules are handed out as copies made under
 * the lock: a caller may loop over getList's result without holding it, and a change to a copy
 * reaches the list only through update. A caller that joins calls, such as findById and then
 * update, has to hold a DataLock::Guard around both.
 */
#include "DataFailureList.h"

#include "DataLock.h"
#include "RecordIds.h"

DataFailureList::DataFailureList() : maxId_(0)
{
    DataFailureList::clear();
}

DataFailureList::DataFailureList(const DataFailureList& other)
    : orva3::Object(other), orva3::data::Data(other), maxId_(0)
{
    // The list is copied in the body because initialisers run before the guard exists and could
    // read other.list_ while another thread assigns it.
    DataLock::Guard guard(DataLock::get());
    list_ = other.list_;
    maxId_ = other.maxId_;
}

DataFailureList& DataFailureList::operator=(const DataFailureList& other)
{
    // One lock covers both lists, so two threads assigning in opposite directions cannot block
    // each other, as they could with a mutex per list.
    DataLock::Guard guard(DataLock::get());
    if (this != &other) {
        orva3::data::Data::operator=(other);
        list_ = other.list_;
        maxId_ = other.maxId_;
    }
    return *this;
}

DataFailureList::~DataFailureList() {}

std::string DataFailureList::toString(std::string pairSeparator, std::string keySeparator,
                                      std::string valueOpen, std::string valueClose)
{
    DataLock::Guard guard(DataLock::get());
    return orva3::data::Data::toString(pairSeparator, keySeparator, valueOpen, valueClose);
}

void DataFailureList::addProperties(std::string pairSeparator, std::string keySeparator,
                                    std::string valueOpen, std::string valueClose)
{
    orva3::data::Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
}

void DataFailureList::clear()
{
    DataLock::Guard guard(DataLock::get());
    list_.clear();
    maxId_ = 0;
}

int DataFailureList::getMaxId() const
{
    DataLock::Guard guard(DataLock::get());
    return maxId_;
}

void DataFailureList::setMaxId(int value)
{
    DataLock::Guard guard(DataLock::get());
    maxId_ = value;
}

int DataFailureList::add(DataFailure& rule)
{
    DataLock::Guard guard(DataLock::get());
    // With maxId 3 and ids 1, 7 and 2 the new id is 8; with maxId 9 it is 10, so the id of a
    // removed rule is not handed out again.
    int highest = 0;
    for (const DataFailure& each : list_) {
        if (each.getId() > highest) {
            highest = each.getId();
        }
    }
    int next = 0;
    if (!RecordIds::next(maxId_, highest, next)) {
        return -1;
    }
    maxId_ = next;
    // Set before the copy is added, so the caller's rule and the stored one carry the same id.
    rule.setId(maxId_);
    list_.add(rule);
    return 1;
}

void DataFailureList::append(const DataFailure& rule)
{
    DataLock::Guard guard(DataLock::get());
    list_.add(rule);
}

int DataFailureList::update(int id, const DataFailure& rule)
{
    DataLock::Guard guard(DataLock::get());
    for (DataFailure& each : list_) {
        if (each.getId() == id) {
            // If the given rule still has id 0, update(4, rule) leaves this entry under 0, and 4
            // no longer finds it.
            each = rule;
            return 1;
        }
    }
    return 0;
}

int DataFailureList::remove(int id)
{
    DataLock::Guard guard(DataLock::get());
    for (auto it = list_.begin(); it != list_.end(); ++it) {
        if (it->getId() == id) {
            // The erase invalidates the iterator, so the loop must be left at once.
            list_.erase(it);
            return 1;
        }
    }
    return 0;
}

DataFailure DataFailureList::findById(int id) const
{
    DataLock::Guard guard(DataLock::get());
    for (const DataFailure& each : list_) {
        if (each.getId() == id) {
            return each;
        }
    }
    DataFailure none;
    none.setId(-1);
    return none;
}

orva3::container::ArrayList<DataFailure> DataFailureList::getList() const
{
    DataLock::Guard guard(DataLock::get());
    return list_;
}
