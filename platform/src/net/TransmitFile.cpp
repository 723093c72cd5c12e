// TransmitFile: a file's bytes onto a connection through the kernel, so a
// download does not copy every block into the process and out again.
#include <win32/winsock.h>

#include <signal.h>
#include <sys/sendfile.h>

#include <cerrno>
#include <ctime>
#include <win32/handle.h>

#include "../kernel/FileHandle.h"
#include "SocketErrors.h"

using win32::net::failWith;

namespace {

// sendfile has no MSG_NOSIGNAL: a peer that went away would raise SIGPIPE,
// whose default action ends the process. The signal is held back on this
// thread while the call runs, and one the call raised is taken away unseen,
// so a lost peer is a failed send here too, as with send.
class QuietPipe {
public:
    QuietPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~QuietPipe() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

    // After a call that failed with EPIPE: takes the signal it raised,
    // unless the thread held SIGPIPE back before (then it is not ours).
    void takeRaised() {
        if (sigismember(&previous_, SIGPIPE) == 1) return;
        const timespec none{0, 0};
        const int saved = errno;
        while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
        }
        errno = saved;
    }

private:
    sigset_t pipe_;
    sigset_t previous_;
};

// A thread's SIGPIPE held back from its first TransmitFileNow on, once,
// instead of at each call: whether it was held back already before.
bool pipeHeldBefore() {
    thread_local const bool before = [] {
        sigset_t pipe;
        sigset_t previous;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &previous);
        return sigismember(&previous, SIGPIPE) == 1;
    }();
    return before;
}

}  // namespace

int TransmitFileNow(SOCKET hSocket, HANDLE hFile, DWORD nNumberOfBytesToWrite) {
    auto file = win32::findHandleAs<win32::detail::FileObject>(hFile, win32::HandleKind::File);
    if (!file || hSocket == INVALID_SOCKET) {
        failWith(EINVAL);
        return SOCKET_ERROR;
    }
    const bool heldBefore = pipeHeldBefore();
    for (;;) {
        const ssize_t sent = ::sendfile(hSocket, file->fd(), nullptr, nNumberOfBytesToWrite);
        if (sent >= 0) return static_cast<int>(sent);
        if (errno == EINTR) continue;
        if (errno == EPIPE && !heldBefore) {
            // The signal this send raised is taken away unseen.
            const int saved = errno;
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
            }
            errno = saved;
        }
        failWith(errno);
        return SOCKET_ERROR;
    }
}

BOOL TransmitFile(SOCKET hSocket, HANDLE hFile, DWORD nNumberOfBytesToWrite, DWORD,
                  struct _OVERLAPPED* lpOverlapped, LPTRANSMIT_FILE_BUFFERS lpTransmitBuffers,
                  DWORD) {
    auto file = win32::findHandleAs<win32::detail::FileObject>(hFile, win32::HandleKind::File);
    if (!file || hSocket == INVALID_SOCKET || lpOverlapped != nullptr ||
        lpTransmitBuffers != nullptr) {
        failWith(EINVAL);
        return FALSE;
    }
    QuietPipe quiet;
    const bool toEnd = nNumberOfBytesToWrite == 0;
    std::size_t left = nNumberOfBytesToWrite;
    while (toEnd || left > 0) {
        // A null offset reads from the file's position and moves it on.
        const std::size_t ask = toEnd ? (std::size_t{1} << 30) : left;
        const ssize_t sent = ::sendfile(hSocket, file->fd(), nullptr, ask);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) quiet.takeRaised();
            failWith(errno);
            return FALSE;
        }
        if (sent == 0) break;  // the end of the file
        if (!toEnd) left -= static_cast<std::size_t>(sent);
    }
    return TRUE;
}
