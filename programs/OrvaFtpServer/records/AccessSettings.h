#pragma once
// Reads and writes a settings file by its table (SettingsFile.h): every row
// as one element under application/GROUP, in the table's order.
//
// Shift_JIS, CR LF, pretty printed, with the XML declaration; replaced
// through a temporary file and a rename, so a failed write leaves the old
// file whole. One object may read and write several files in turn; it is
// used by one thread.
//
// Reading clears the record, then takes every element of a row (the last of
// a repeated element wins; other elements are skipped). In a file that
// keeps the original's reading (config.xml) that is all. In the others a
// value the row does not accept, and the rows of a rule that does not hold,
// go back to their defaults, and the read says which (getCorrections), for
// the caller to record: the server never listens on port 0 or names an
// address nobody can use because of a hand edit.
#include <string>
#include <vector>

#include "SettingsRecord.h"
#include "XmlReadState.h"
#include "orva3/xml/XmlDom.h"

// A value of the file that gave way to its default.
struct SettingsCorrection {
    std::string element;
    std::string text;  // as the file had it
};

class AccessSettings : public orva3::xml::XmlDom {
public:
    AccessSettings();
    ~AccessSettings() override;

    // 0 when the file gave a document rooted at application, -1 otherwise
    // (the record then holds what clear gives); getReadState tells a missing
    // file from a broken one.
    int read(std::string path, SettingsRecord& record);
    // 1 when the file now holds the record, 0 when it could not be written.
    int write(std::string path, const SettingsRecord& record);

    // XmlReadState of the last read.
    int getReadState() const;
    // The values of the last read that were out of their range.
    const std::vector<SettingsCorrection>& getCorrections() const;

protected:
    int readState_;
    std::vector<SettingsCorrection> corrections_;
};
