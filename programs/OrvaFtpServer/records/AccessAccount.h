#pragma once
// Reads and writes the account list as account.xml:
//
//   <accounts><maxId/> <account id="n"> name password permission changeDate
//   failCount status userDir loginDir remaker createUid createDate updateUid
//   updateDate </account>... </accounts>
//
// password holds the stored (scrambled) form, never the plain text. Written
// as the settings file is (Shift_JIS, CR LF, temporary file and rename).
//
// The list passed in is worked on through its own locked operations; the
// writer works on the copy that getList answers.
#include <string>

#include "DataAccountList.h"
#include "XmlReadState.h"
#include "orva3/xml/XmlDom.h"

class AccessAccount : public orva3::xml::XmlDom {
public:
    AccessAccount();
    ~AccessAccount() override;

    // Clears the list, then adds each account with the id it carries (a name
    // already read is dropped) and takes maxId as the file gives it. A
    // missing or broken file leaves the list empty; getReadState says which.
    void read(std::string path, DataAccountList& list);
    // True when the file now holds the list; false, old file untouched,
    // when it could not be written.
    bool write(std::string path, const DataAccountList& list);

    int getReadState() const;

protected:
    int readState_;
};
