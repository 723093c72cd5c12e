#include "orva3/net/ResponseSender.h"

namespace orva3::net {

ResponseSender::ResponseSender(SocketTcp* socket) : socket(socket) {}

ResponseSender::~ResponseSender() { close(); }

SocketTcp* ResponseSender::getSocket() const { return socket; }

}  // namespace orva3::net
