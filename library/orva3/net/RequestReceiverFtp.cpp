#include "orva3/net/RequestReceiverFtp.h"

namespace orva3::net {

RequestReceiverFtp::RequestReceiverFtp(SocketTcp* socket)
    : RequestReceiver(socket), discarding(false), lineTooLong(false) {}

RequestReceiverFtp::~RequestReceiverFtp() {
    // A run still going would use request and pending.
    stopRequested.store(true);
    close();
}

RequestFtp* RequestReceiverFtp::getRequest() { return &request; }

bool RequestReceiverFtp::takeLine(std::string& line) {
    lineTooLong = false;
    if (discarding) {
        const std::string::size_type lf = pending.find('\n');
        if (lf == std::string::npos) {
            pending.clear();
            return false;
        }
        pending.erase(0, lf + 1);
        discarding = false;
        lineTooLong = true;
        return true;
    }
    const std::string::size_type lf = pending.find('\n');
    if (lf != std::string::npos) {
        if (lf + 1 > static_cast<std::string::size_type>(MAX_LINE)) {
            pending.erase(0, lf + 1);
            lineTooLong = true;
            return true;
        }
        line = pending.substr(0, lf + 1);
        pending.erase(0, lf + 1);
        return true;
    }
    // No LF yet and already the longest line allowed: whatever comes can
    // only make it longer. Drop it now rather than hold it.
    if (pending.size() >= static_cast<std::string::size_type>(MAX_LINE)) {
        pending.clear();
        discarding = true;
    }
    return false;
}

int RequestReceiverFtp::run() {
    int lastCount = 0;
    std::string line;
    for (;;) {
        line.clear();
        if (takeLine(line)) {
            const int exitCode = lastCount > 0 ? lastCount : static_cast<int>(line.size() > 0 ? line.size() : 1);
            if (lineTooLong) {
                request.parse(std::string());
                request.setTooLong(true);
            } else {
                request.parse(line);
            }
            return exitCode;
        }
        if (socket == nullptr) return 0;
        // Wait in short slices so that a stop request is seen soon; the
        // session bounds the whole wait with its own time-out.
        for (;;) {
            if (stopRequested.load()) return 0;  // unread bytes stay for the next run
            const int ready = socket->waitReceive(STOP_POLL);
            if (ready > 0) break;
            if (ready < 0) return 0;
        }
        std::string piece;
        const int count = socket->receiveText(piece, PIECE_SIZE);
        if (count <= 0 || piece.empty()) {
            // Closed, failed, or a piece that began with a zero byte: the
            // connection is done. A partial line is still parsed for the
            // record; the session ignores it.
            if (!pending.empty() && !discarding) request.parse(pending);
            pending.clear();
            discarding = false;
            return 0;
        }
        pending += piece;
        lastCount = count;
    }
}

}  // namespace orva3::net
