#pragma once
// Base of a reply of any protocol: clear, parse and the wire text. Its own
// fields serve other protocols; the FTP reply leaves them.
#include <string>

#include "orva3/Object.h"

namespace orva3::net {

class ResponseMessage : public orva3::Object {
public:
    ResponseMessage();
    ~ResponseMessage() override;

    using orva3::Object::toString;
    // Number 0, both texts empty.
    virtual void clear();
    // Does nothing here.
    virtual void parse(std::string text);
    // The wire text; empty here.
    virtual std::string toString();
    // The wire text appended to out: a sender that keeps out between its
    // replies makes a reply without an allocation. toString's here.
    virtual void appendWire(std::string& out);
    // A reply that leaves its command running (FTP's 1xx); false here.
    virtual bool isPreliminary() const;

protected:
    unsigned int responseNumber;
    std::string responseText;
    std::string responseText2;
};

}  // namespace orva3::net
