#pragma once
// A connection's bytes in clear, straight on the descriptor SocketTcp holds
// (read at each call: the connection changes with accept, connect, close).
#include <atomic>

#include "orva3/net/ByteTransport.h"

namespace orva3::net {

class PlainTransport : public ByteTransport {
public:
    explicit PlainTransport(const std::atomic<SOCKET>& connection);

    // Without a bound, one blocking send as before TLS existed.
    int send(const void* bytes, int length, int milliseconds) override;
    int sendWithin(const void* bytes, int length, int milliseconds) override;
    int receive(void* buffer, int size) override;
    int waitReceive(int milliseconds, SOCKET wake) override;
    bool hasPending() override;
    bool isReceiveEnded() override;
    void endSending() override;
    int endSendingNow(short& wants) override;
    bool canTransmitFile() const override;
    int sendNow(const void* bytes, int length, short& wants) override;
    int receiveNow(void* buffer, int size, short& wants) override;

private:
    const std::atomic<SOCKET>& connection;
};

}  // namespace orva3::net
