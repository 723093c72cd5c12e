#pragma once
// Reads the log catalogue file into a DataLogMessageList:
//   <doc><log><message code="2000001"><logging>2</logging>
//   <contents>USER %USER%</contents><restore/><action>RETRY</action>
//   </message>...</log></doc>
// Names compare exactly; the root's name is not checked; other elements,
// comments and whitespace are ignored. Writing a catalogue is not supported.
#include "orva3/access/AccessXmlDom.h"

namespace orva3::access {

class AccessXmlLogMessage : public AccessXmlDom {
public:
    AccessXmlLogMessage();
    ~AccessXmlLogMessage() override;

    // 0: nothing is saved.
    int writeDocument(data::DataXml* record) override;
    // Appends every message of the first "log" element to the list; 1.
    int readDocument(data::DataXml* record) override;
};

}  // namespace orva3::access
