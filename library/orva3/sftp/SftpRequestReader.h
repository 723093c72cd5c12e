#pragma once
// Every request a client sends, read off the channel and taken apart here,
// into the message libssh's answering functions (sftp_reply_*) take: the
// session reads no packet through libssh's own reader, which ends the
// session on a type it does not know and keeps no argument of most
// extensions. Here every packet of a sane length becomes a message: one of
// a type the draft (draft-ietf-secsh-filexfer-02) or an extension of
// OpenSSH's defines carries its fields; one of any other type carries its
// type and id, so that the session answers it SSH_FX_OP_UNSUPPORTED; one
// whose fields are cut short, or whose path holds a zero byte (a name that
// would end early where C strings are read), is malformed, its id kept for
// the SSH_FX_BAD_MESSAGE it is answered.
//
// Fields land where libssh's own reader puts them (filename, data, handle,
// offset, len, flags, attr; the id in the byte order its answers write),
// allocated as sftp_client_message_free frees them. An extension's
// arguments: posix-rename and hardlink of openssh.com a path (filename) and
// a second (data); statvfs, expand-path and home-directory a text
// (filename); lsetstat a path and attributes; fstatvfs and fsync a handle.
// The others' arguments stay in complete_message (an extension's id and
// fields, its type left out; other types have none), read by their
// handlers.
//
// Threads: the session's own.
#include <cstddef>
#include <cstdint>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace orva3::sftp {

class SftpInput;

class SftpRequestReader {
public:
    // The longest packet read (its length field left out), as OpenSSH's
    // server takes: a client that sends more ends its session.
    static constexpr std::uint32_t MOST_PACKET_BYTES = 256 * 1024;

    // The packet (its type first, then its id and fields) as a message of
    // the session; null when it holds no type and id. malformed: its fields
    // do not read as its type's.
    static sftp_client_message parse(sftp_session sftp, const unsigned char* packet, std::size_t length,
                                     bool& malformed);
    // The next packet from the channel's input (waiting as libssh's reads
    // wait), parsed; null when the channel ends or the packet's length is
    // out of bounds. A large WRITE has the input read ahead from then on. until (a GetTickCount64 tick, 0 for none) bounds the whole
    // packet; once its length is known it moves on by a millisecond for
    // each of its bytes, so a large WRITE from a slow link still fits.
    static sftp_client_message read(sftp_session sftp, SftpInput& input, bool& malformed,
                                    unsigned long long until = 0);
    // A message's id as a number.
    static std::uint32_t idOf(sftp_client_message message);
};

}  // namespace orva3::sftp
