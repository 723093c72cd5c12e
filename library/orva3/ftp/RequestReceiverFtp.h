#pragma once
// Reads one FTP command line from the control connection and parses it.
//
// Every LF ends one command: bytes that arrive behind a line's LF are kept
// for the next run, so lines that come together are handed out one by one,
// in order. A line may be at most MAX_LINE bytes (its LF included) and may
// hold no zero byte; any other line is dropped up to its LF and handed out
// as an empty command marked refused (RequestFtp::isRefused), which the
// session answers 500. The lines after it are read as usual.
//
// Exit codes: non-zero when a line was read (the count of the receive that
// completed it, or the line's length when it was already waiting); 0 when
// the peer closed, the receive failed, or the stop request was seen. A stop
// request leaves every unread byte for the next run and never closes the
// connection.
#include <string>

#include "orva3/ftp/RequestFtp.h"
#include "orva3/net/RequestReceiver.h"

namespace orva3::net {

class RequestReceiverFtp : public RequestReceiver {
public:
    static constexpr int MAX_LINE = 8192;
    // Size of one receive buffer; a receive asks for one byte less.
    static constexpr int PIECE_SIZE = 2048;

    explicit RequestReceiverFtp(SocketTcp* socket);
    ~RequestReceiverFtp() override;

    int run() override;
    RequestFtp* getRequest() override;
    // Bytes received behind the last line handed out, not yet read as one.
    // For the owner, while no run is going.
    bool hasPendingBytes() const;
    // A line's LF is among the bytes not yet handed out.
    bool hasWholeRequest() const override;

private:
    // Takes one line (up to and including the first LF) out of pending when
    // there is one; handles the refused lines. True when a line is ready in
    // line (or the refused mark is set).
    bool takeLine(std::string& line);

    RequestFtp request;
    // Bytes received but not yet handed out (after a line's LF).
    std::string pending;
    // The line handed out last; kept so that its room serves the next.
    std::string line;
    // Dropping the rest of a too-long line up to its LF.
    bool discarding;
    bool lineRefused;
};

}  // namespace orva3::net
