#pragma once
// One FTP reply: a code and a text whose LFs separate its lines, and its one
// wire form. Every reply the server sends passes toString.
//
// Wire form: one line per line of the text, each "code-line" but the last,
// which is "code line"; every line ends in exactly one CR LF (a CR that ends
// a line of the text is dropped, so a text written with CR LF line ends goes
// out with single CR LFs).
#include <string>

#include "orva3/net/ResponseMessage.h"

namespace orva3::net {

class ResponseFtp : public ResponseMessage {
public:
    ResponseFtp();
    ~ResponseFtp() override;

    using ResponseMessage::toString;
    // code 0, text empty.
    void clear() override;
    // Rebuilds code and text from reply lines (the client side's reading):
    // a "code text" line sets the code and adds its text, a "code-text" line
    // adds its text and an LF, any other line adds itself and an LF.
    void parse(std::string input) override;
    std::string toString() override;
    void appendWire(std::string& out) override;
    bool isPreliminary() const override;

    void setCode(int code);
    void setText(std::string text);
    int getCode() const;
    const std::string& getText() const;

private:
    int code;
    std::string text;
};

}  // namespace orva3::net
