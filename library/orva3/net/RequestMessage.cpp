/*
 * Empties a request's text, parameters and two numbers, on construction and on clear; parse
 * ignores its input and toString returns an empty string.
 */
#include "orva3/net/RequestMessage.h"

namespace orva3::net {

RequestMessage::RequestMessage() : requestNumber1(0), requestNumber2(0) { RequestMessage::clear(); }

RequestMessage::~RequestMessage() = default;

void RequestMessage::clear() {
    requestText.clear();
    parameters.clear();
    requestNumber1 = 0;
    requestNumber2 = 0;
}

void RequestMessage::parse(const std::string&) {}

std::string RequestMessage::toString() { return std::string(); }

}  // namespace orva3::net
