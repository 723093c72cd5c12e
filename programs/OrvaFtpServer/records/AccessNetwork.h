#pragma once
// Reads and writes the network settings as network.xml under the data
// folder's cnf, in the form of the other settings files:
//
//   <application><network> utf8Names passivePortFirst passivePortLast
//   passiveAddress downloadLimit uploadLimit serverLimit implicitTlsEnabled
//   implicitTlsPort </network></application>
//
// Shift_JIS, CR LF, pretty printed, with the XML declaration; replaced
// through a temporary file and a rename. A missing file leaves the
// defaults. Used by one thread at a time.
#include <string>

#include "DataNetwork.h"
#include "XmlReadState.h"
#include "orva3/xml/XmlDom.h"

class AccessNetwork : public orva3::xml::XmlDom {
public:
    AccessNetwork();
    ~AccessNetwork() override;

    // Clears the record to the defaults, then fills the settings found under
    // application/network (the last of a repeated element wins; one out of
    // its range keeps its default, see NetworkCheck). 0 when the
    // file gave a document rooted at application, -1 otherwise;
    // getReadState tells a missing file from a broken one.
    int read(std::string path, DataNetwork& record);
    // 1 when the file now holds the record, 0 when it could not be written
    // (the old file is left as it was).
    int write(std::string path, const DataNetwork& record);

    int getReadState() const;

protected:
    int readState_;
};
