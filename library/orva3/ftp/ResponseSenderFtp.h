#pragma once
// Writes one FTP reply's wire form (ResponseFtp::toString) to the control
// connection. A short send is followed by sends of the rest until the whole
// reply is out, so a reply is never cut.
#include "orva3/ftp/ResponseFtp.h"
#include "orva3/net/ResponseSender.h"

namespace orva3::net {

class ResponseSenderFtp : public ResponseSender {
public:
    explicit ResponseSenderFtp(SocketTcp* socket);
    ~ResponseSenderFtp() override;

    // Exit code: 0 without a socket or reply; the bytes sent; -1 when a
    // send failed.
    int run() override;
    void setResponse(ResponseMessage* response) override;

private:
    ResponseMessage* response;
    // The wire form of the reply being sent, kept between replies so that
    // an ordinary reply costs no allocation (one run at a time uses it).
    std::string wire;
    static constexpr std::size_t KEPT_WIRE = 4096;
};

}  // namespace orva3::net
