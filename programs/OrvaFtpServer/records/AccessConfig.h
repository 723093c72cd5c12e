#pragma once
// Reads and writes a settings record as a settings file: config.xml under
// the data folder, and initial.xml, which names the program and data folders.
//
//   <application><config> port programDir dataDir rootDir controlTimeout
//   dataTimeout userNumber initStart initTaskIn isFailure confirmClose
//   </config></application>
//
// Shift_JIS, CR LF, pretty printed, with the XML declaration. Files are
// replaced through a temporary file and a rename, so a failed write leaves
// the old file whole. One object may read and write several files in turn;
// it is used by one thread.
#include <string>

#include "DataConfig.h"
#include "XmlReadState.h"
#include "orva3/xml/XmlDom.h"

class AccessConfig : public orva3::xml::XmlDom {
public:
    AccessConfig();
    ~AccessConfig() override;

    // Clears the record first, then fills the settings found under
    // application/config (the last of a repeated element wins). 0 when the
    // file gave a document rooted at application, -1 otherwise (the record
    // then stays cleared); getReadState tells a missing from a broken file.
    int read(std::string path, DataConfig& record);
    // 1 when the file now holds the record, 0 when it could not be written
    // (the old file is left as it was).
    int write(std::string path, const DataConfig& record);

    // XmlReadState of the last read.
    int getReadState() const;

protected:
    int readState_;
};
