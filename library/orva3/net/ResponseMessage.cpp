/*
 * Starts a reply empty and lets a derived one override toString alone: appendWire calls it
 * virtually and adds the text behind whatever out already holds.
 */
#include "orva3/net/ResponseMessage.h"

namespace orva3::net {

ResponseMessage::ResponseMessage() : responseNumber(0) { ResponseMessage::clear(); }

ResponseMessage::~ResponseMessage() = default;

void ResponseMessage::clear() {
    responseNumber = 0;
    responseText.clear();
    responseText2.clear();
}

void ResponseMessage::parse(std::string) {}

std::string ResponseMessage::toString() { return std::string(); }

void ResponseMessage::appendWire(std::string& out) { out += toString(); }

bool ResponseMessage::isPreliminary() const { return false; }

}  // namespace orva3::net
