/*
 * Holds the socket base's kind tag, KIND_SOCKET unless a derived class changes it.
 */
#include "orva3/net/Socket.h"

namespace orva3::net {

Socket::Socket() : kind(KIND_SOCKET) {}

Socket::~Socket() = default;

int Socket::getKind() const { return kind; }

}  // namespace orva3::net
