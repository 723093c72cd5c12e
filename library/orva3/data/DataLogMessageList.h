#pragma once
// The log catalogue: its messages in the order added, duplicates kept, and
// the description of the XML file it is read from (path, encoding, version).
#include <vector>

#include "orva3/data/DataLogMessage.h"
#include "orva3/data/DataXml.h"

namespace orva3::data {

class DataLogMessageList : public DataXml {
public:
    DataLogMessageList();
    virtual ~DataLogMessageList();

    // A copy of the message goes to the end.
    void add(const DataLogMessage& message);
    const std::vector<DataLogMessage>& getMessages() const;

protected:
    // DataXml's clear leaves the messages as they are.
    std::vector<DataLogMessage> messages_;
};

}  // namespace orva3::data
