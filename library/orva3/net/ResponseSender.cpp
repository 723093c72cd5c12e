/*
 * Bounds a reply's writing on the caller's thread by one deadline: sendWithin starts it before
 * run(), and each sendWhole call of that run gets only the time still left.
 */
#include "orva3/net/ResponseSender.h"

namespace orva3::net {

ResponseSender::ResponseSender(SocketTcp* socket)
    : socket(socket), runningHere(false), timedOut(false) {}

ResponseSender::~ResponseSender() { close(); }

SocketTcp* ResponseSender::getSocket() const { return socket; }

int ResponseSender::sendWithin(ResponseMessage* response, int milliseconds) {
    setResponse(response);
    runningHere = true;
    timedOut = false;
    deadline.start(milliseconds);
    const int exitCode = run();
    runningHere = false;
    return timedOut ? TIMED_OUT : exitCode;
}

int ResponseSender::sendWhole(const char* bytes, int length) {
    int sent = 0;
    while (sent < length) {
        int count;
        if (runningHere) {
            count = socket->sendWithin(bytes + sent, length - sent, deadline.left());
            // A count of 0 is a time-out too, so this test must come before the one for count <=
            // 0; a negative count passes it and ends as a plain failure.
            if (count >= 0 && sent + count < length) {
                // Short only because the time ran out.
                timedOut = true;
                return -1;
            }
        } else {
            count = socket->sendBytes(bytes + sent, length - sent);
        }
        if (count <= 0) return -1;
        sent += count;
    }
    return sent;
}

}  // namespace orva3::net
