#pragma once
// Base of a received request of any protocol: clear, parse and the wire
// text. Its own fields serve other protocols; the FTP request leaves them.
#include <string>

#include "orva3/Object.h"
#include "orva3/type/PairList.h"

namespace orva3::net {

class RequestMessage : public orva3::Object {
public:
    RequestMessage();
    ~RequestMessage() override;

    using orva3::Object::toString;
    // requestText and the parameters emptied, both numbers 0; requestText2
    // is kept.
    virtual void clear();
    // Does nothing here.
    virtual void parse(const std::string& text);
    // The wire text; empty here.
    virtual std::string toString();

protected:
    std::string requestText;
    unsigned int requestNumber1;
    unsigned int requestNumber2;
    orva3::type::PairList parameters;
    std::string requestText2;
};

}  // namespace orva3::net
