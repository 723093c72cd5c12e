/*
 * Collects log messages by appending to a vector and lends that vector out by const reference,
 * without copying the messages.
 */
#include "orva3/data/DataLogMessageList.h"

namespace orva3::data {

DataLogMessageList::DataLogMessageList() {}

DataLogMessageList::~DataLogMessageList() {}

void DataLogMessageList::add(const DataLogMessage& message)
{
    messages_.push_back(message);
}

const std::vector<DataLogMessage>& DataLogMessageList::getMessages() const
{
    return messages_;
}

}  // namespace orva3::data
