#pragma once
// Reads and writes the log settings as log.xml under the data folder's cnf,
// in the form of the other settings files:
//
//   <application><log> maxFileSize maxBackupIndex loginlessPerMinute
//     securityMaxFileSize securityMaxBackupIndex recordsPerSecond
//   </log></application>
//
// Shift_JIS, CR LF, pretty printed, with the XML declaration; replaced
// through a temporary file and a rename. Used by one thread at a time.
#include <string>

#include "DataLogSettings.h"
#include "XmlReadState.h"
#include "orva3/xml/XmlDom.h"

class AccessLogSettings : public orva3::xml::XmlDom {
public:
    AccessLogSettings();
    ~AccessLogSettings() override;

    // The defaults, then the settings found under application/log, brought
    // into their ranges. 0 when the file gave a document rooted at
    // application, -1 otherwise; getReadState tells a missing file from a
    // broken one.
    int read(std::string path, DataLogSettings& record);
    // 1 when the file now holds the record, 0 when it could not be written.
    int write(std::string path, const DataLogSettings& record);

    int getReadState() const;

protected:
    int readState_;
};
