#pragma once
// Reads and writes a settings record as a settings file: config.xml under
// the data folder, and initial.xml, which names the program and data
// folders, by config.xml's table (ConfigSettings.h):
//
//   <application><config> port programDir dataDir rootDir controlTimeout
//   dataTimeout userNumber initStart initTaskIn isFailure confirmClose
//   </config></application>
//
// Shift_JIS, CR LF, pretty printed, with the XML declaration. Files are
// replaced through a temporary file and a rename, so a failed write leaves
// the old file whole. Reading clears the record first, then fills the
// settings found under application/config (the last of a repeated element
// wins) as they stand: 0 when the file gave a document rooted at
// application, -1 otherwise (the record then stays cleared); getReadState
// tells a missing from a broken file. One object may read and write several
// files in turn; it is used by one thread.
#include "AccessSettings.h"
#include "DataConfig.h"

class AccessConfig : public AccessSettings {
public:
    AccessConfig();
    ~AccessConfig() override;
};
