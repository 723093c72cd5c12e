/*
 * Collects session snapshots and numbers them as they are added, so that one can be looked up by
 * its number later. clear() starts the numbering again, so a number is good only until the next
 * clear().
 */
#include "DataSessionList.h"

DataSessionList::DataSessionList() : maxId_(0)
{
    DataSessionList::clear();
}

DataSessionList::DataSessionList(const DataSessionList& other)
    : orva3::Object(other), orva3::data::Data(other), list_(other.list_), maxId_(other.maxId_)
{
}

DataSessionList& DataSessionList::operator=(const DataSessionList& other)
{
    orva3::data::Data::operator=(other);
    list_ = other.list_;
    maxId_ = other.maxId_;
    return *this;
}

DataSessionList::~DataSessionList() {}

void DataSessionList::addProperties(std::string pairSeparator, std::string keySeparator,
                                    std::string valueOpen, std::string valueClose)
{
    orva3::data::Data::addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
}

void DataSessionList::clear()
{
    list_.clear();
    maxId_ = 0;
}

int DataSessionList::add(DataSession& session, int& id)
{
    int highest = 0;
    for (const DataSession& each : list_) {
        if (each.getId() > highest) {
            highest = each.getId();
        }
    }
    // Guards against a number in the list above the counter: with maxId_ 3 and an entry numbered
    // 7, the next is 8.
    if (highest > maxId_) {
        maxId_ = highest;
    }
    ++maxId_;
    // The number has to be set before the list takes its copy, or the stored snapshot would keep
    // its old one.
    session.setId(maxId_);
    id = maxId_;
    list_.add(session);
    return 1;
}

DataSession DataSessionList::findById(int id) const
{
    for (const DataSession& each : list_) {
        if (each.getId() == id) {
            return each;
        }
    }
    DataSession none;
    // Numbers from add() start at 1, so -1 cannot be mistaken for a found session.
    none.setId(-1);
    return none;
}

const orva3::container::ArrayList<DataSession>& DataSessionList::getList() const
{
    // This is the list itself, not a copy; a later add() or clear() changes what the caller sees.
    return list_;
}
