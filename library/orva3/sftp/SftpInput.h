#pragma once
// The bytes a session reads off its channel, with room to read ahead while
// a client streams large WRITEs.
//
// libssh lets a client send no more than the channel's window, which it
// opens again only when the session reads, and only as far as the count
// the read asks for (at least its own base of about 1.2 MB). A session that
// asks for each field of a packet in turn keeps that base window: a client
// with more WRITEs in flight than it holds (OpenSSH's sftp keeps up to 64)
// stops and waits for the server every few packets, and on a busy machine
// every wait for the session's thread to run again leaves the link idle.
// While uploads stream, reads here ask for the whole room instead, which
// opens the window as far: the client keeps sending while the session
// writes to the disk. Outside of them reads ask for what a packet needs, as
// before, and the room is given back, so an idle session holds none.
//
// Threads: the session's own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct ssh_channel_struct;

namespace orva3::sftp {

class SftpInput {
public:
    // Reads at most count bytes into dest, waiting up to timeoutMs (-1 for
    // ever) for the first: what ssh_channel_read_timeout does. 0 or less
    // ends the input.
    using Source = std::function<int(void* dest, std::uint32_t count, int timeoutMs)>;

    // The room read ahead while uploads stream: the channel's window then.
    // Twice the window OpenSSH's server gives a session, so that a client
    // with all its requests in flight meets no closed window.
    static constexpr std::uint32_t READ_AHEAD = 4 * 1024 * 1024;

    explicit SftpInput(ssh_channel_struct* channel);
    explicit SftpInput(Source source);

    // Bytes already read and not yet taken.
    std::size_t buffered() const { return end_ - begin_; }
    // The room held now (0 when none).
    std::size_t room() const { return room_ ? READ_AHEAD : 0; }
    bool readingAhead() const { return ahead_; }

    // Exactly length bytes, from what was read ahead first; false when the
    // input ends first. until (a GetTickCount64 tick, 0 for none) bounds the
    // whole read: a client that sends a byte now and then gets no new wait
    // with each.
    bool readAll(void* into, std::uint32_t length, unsigned long long until = 0);
    // Large WRITEs stream: read ahead from now on.
    void readAhead();
    // The stream ended (its file closed): the room is given back once what
    // was read ahead of it is taken.
    void stopReadingAhead();

private:
    // Waits for the next bytes into the room; false when the input ends or
    // until passes.
    bool fill(unsigned long long until);
    // At most count bytes, waiting no later than until (0: for ever); 0
    // once it has passed.
    int readSome(void* into, std::uint32_t count, unsigned long long until);

    Source source_;
    std::unique_ptr<unsigned char[]> room_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ahead_ = false;
};

}  // namespace orva3::sftp
