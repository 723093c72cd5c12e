#include "orva3/ftp/RequestReceiverFtp.h"

namespace orva3::net {

RequestReceiverFtp::RequestReceiverFtp(SocketTcp* socket)
    : RequestReceiver(socket), discarding(false), lineRefused(false) {}

RequestReceiverFtp::~RequestReceiverFtp() {
    // A run still going would use request and pending.
    stopRequested.store(true);
    close();
}

RequestFtp* RequestReceiverFtp::getRequest() { return &request; }

bool RequestReceiverFtp::hasPendingBytes() const { return !pending.empty(); }

bool RequestReceiverFtp::hasWholeRequest() const { return pending.find('\n') != std::string::npos; }

bool RequestReceiverFtp::takeLine(std::string& line) {
    lineRefused = false;
    if (discarding) {
        const std::string::size_type lf = pending.find('\n');
        if (lf == std::string::npos) {
            pending.clear();
            return false;
        }
        pending.erase(0, lf + 1);
        discarding = false;
        lineRefused = true;
        return true;
    }
    const std::string::size_type lf = pending.find('\n');
    if (lf != std::string::npos) {
        // Too long, or a zero byte inside: no command can be read from it,
        // and the text must not reach code that stops at a zero byte.
        if (lf + 1 > static_cast<std::string::size_type>(MAX_LINE) ||
            pending.find('\0') < lf) {
            pending.erase(0, lf + 1);
            lineRefused = true;
            return true;
        }
        line.assign(pending, 0, lf + 1);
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
    for (;;) {
        line.clear();
        if (takeLine(line)) {
            const int exitCode = lastCount > 0 ? lastCount : static_cast<int>(line.size() > 0 ? line.size() : 1);
            if (lineRefused) {
                request.parse(std::string());
                request.setRefused(true);
            } else {
                request.parse(line);
            }
            return exitCode;
        }
        if (socket == nullptr) return 0;
        // The session bounds the whole wait with its own time-out. Bytes,
        // not text: a zero byte must not hide what follows it.
        char piece[PIECE_SIZE];
        const int count = receivePiece(piece, PIECE_SIZE - 1);
        if (count == NO_PIECE) return 0;  // unread bytes stay for the next run
        if (count <= 0) {
            // Closed or failed: the connection is done. A partial line is
            // still parsed for the record; the session ignores it.
            if (!pending.empty() && !discarding && pending.find('\0') == std::string::npos) {
                request.parse(pending);
            }
            pending.clear();
            discarding = false;
            return 0;
        }
        pending.append(piece, static_cast<std::size_t>(count));
        lastCount = count;
    }
}

}  // namespace orva3::net
