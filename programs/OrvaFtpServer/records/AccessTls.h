#pragma once
// Reads and writes the TLS settings as tls.xml under the data folder's cnf,
// in the form of the other settings files:
//
//   <application><tls> enabled requireLogin requireData certificateFile
//   keyFile </tls></application>
//
// Shift_JIS, CR LF, pretty printed, with the XML declaration; replaced
// through a temporary file and a rename. Used by one thread at a time.
#include <string>

#include "DataTls.h"
#include "XmlReadState.h"
#include "orva3/xml/XmlDom.h"

class AccessTls : public orva3::xml::XmlDom {
public:
    AccessTls();
    ~AccessTls() override;

    // Clears the record, then fills the settings found under
    // application/tls (the last of a repeated element wins). 0 when the file
    // gave a document rooted at application, -1 otherwise; getReadState
    // tells a missing file from a broken one.
    int read(std::string path, DataTls& record);
    // 1 when the file now holds the record, 0 when it could not be written
    // (the old file is left as it was).
    int write(std::string path, const DataTls& record);

    int getReadState() const;

protected:
    int readState_;
};
