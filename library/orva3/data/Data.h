#pragma once
// Base of every record: a plain value object that renders itself as text.
//
// The text form is built from properties_, a scratch list of name/value pairs
// that toString empties and refills through the virtual addProperties on
// every call: "className" first (the dynamic class), then each class's own
// fields after its base's. Derived classes override addProperties, call their
// base's version with the same four texts first, then append to properties_.
//
// Every record's constructor ends by calling its own clear, and a class's
// clear resets only the fields that the class itself declares.
//
// toString writes properties_, so two threads must not call it on the same
// record at the same time; records hold no lock.
#include <string>

#include "orva3/Object.h"
#include "orva3/type/PairList.h"

namespace orva3::data {

class Data : public virtual orva3::Object {
public:
    Data();
    Data(const Data& other);
    Data& operator=(const Data& other);
    virtual ~Data();

    // The pairs in order, each as key, keySeparator, valueOpen, value,
    // valueClose, with pairSeparator between two pairs. Nothing is escaped.
    std::string toString(std::string pairSeparator = ", ", std::string keySeparator = "=",
                         std::string valueOpen = "[", std::string valueClose = "]") override;
    // The base adds "className" only; the four texts are passed on unused.
    virtual void addProperties(std::string pairSeparator, std::string keySeparator,
                               std::string valueOpen, std::string valueClose);
    // Resets the class's own fields; the base has none.
    virtual void clear();

protected:
    // Scratch space of the text form, not part of the record's value.
    type::PairList properties_;
};

}  // namespace orva3::data
