#include "orva3/ftp/ResponseSenderFtp.h"

#include <string>

namespace orva3::net {

ResponseSenderFtp::ResponseSenderFtp(SocketTcp* socket) : ResponseSender(socket), response(nullptr) {}

ResponseSenderFtp::~ResponseSenderFtp() {
    // A run still going would read response through this object.
    close();
}

void ResponseSenderFtp::setResponse(ResponseMessage* value) { response = value; }

int ResponseSenderFtp::run() {
    if (socket == nullptr || response == nullptr) return 0;
    wire.clear();
    response->appendWire(wire);
    if (wire.empty()) return socket->sendText(wire);
    // A short send is followed by the rest, so a reply never goes out cut.
    const int sent = sendWhole(wire.data(), static_cast<int>(wire.size()));
    // What a long reply (a listing by STAT) grew it to is not kept.
    if (wire.capacity() > KEPT_WIRE) std::string().swap(wire);
    return sent;
}

}  // namespace orva3::net
