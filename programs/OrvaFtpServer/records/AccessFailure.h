#pragma once
// Reads and writes the failure rules as failure.xml:
//
//   <failures><maxId/> <failure id="n"> isEnable name condUserName condTime
//   condIpAddress requestType method option responseType code message
//   createUid createDate updateUid updateDate </failure>... </failures>
//
// A message's CR LF pairs are stored as the four characters "&#xA" (which the
// XML writer escapes like any text) and restored on reading. Written as the
// settings file is (Shift_JIS, CR LF, temporary file and rename).
#include <string>

#include "DataFailureList.h"
#include "XmlReadState.h"
#include "orva3/xml/XmlDom.h"

class AccessFailure : public orva3::xml::XmlDom {
public:
    // What a CR LF of a message becomes in the file.
    static const char* const LINE_BREAK_MARK;

    AccessFailure();
    ~AccessFailure() override;

    // Appends the file's rules behind those the list holds (ids kept, no
    // duplicate test) and sets maxId when the file has one. A missing or
    // broken file leaves the list as it was; getReadState says which.
    void read(std::string path, DataFailureList& list);
    // True when the file now holds the list; false, old file untouched,
    // when it could not be written.
    bool write(std::string path, const DataFailureList& list);

    int getReadState() const;

protected:
    int readState_;
};
