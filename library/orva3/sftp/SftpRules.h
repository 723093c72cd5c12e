#pragma once
// The SFTP session's rules that rest on nothing but their arguments: what a
// mode a client asks for becomes, where a path's text leads, and which
// writes a storage can serve. Apart from the session so that each is pinned
// by a test of its own.
//
// Threads: any; processUmask reads the process's mask once.
#include <cstdint>
#include <string>

#include "orva3/storage/Capabilities.h"

namespace orva3::sftp::SftpRules {

// A mode a client asks for (OPEN's and MKDIR's attributes, SETSTAT): its
// permission bits, never set-user, set-group or sticky, with the owner's
// reading and writing (and a folder's searching) always kept, so that no
// mode locks the server out of what it serves.
unsigned int allowedMode(unsigned int asked, bool folder);
// A mode SETSTAT sets: the allowed one, less the mask the service runs
// with (its unit's UMask=), which every file it makes gets as well: a
// client makes nothing more open than the administrator lets the server
// make it. The owner's bits stay.
unsigned int settableMode(unsigned int asked, bool folder, unsigned int mask);
// The process's umask, as the kernel tells it (read once: asking umask(2)
// would change it for every thread meanwhile); 022 where it cannot be read.
unsigned int processUmask();

// A client's path ("/" or "\" between names) from the folder current
// ("/" the home, "/pub/sub" below it) when it is relative, "." and ".."
// taken away and never above the home: "/" for the home, "/a/b" below it.
// REALPATH's answer: OpenSSH's server, chrooted, answers ".." at the top
// with "/".
std::string placeFrom(const std::string& current, const std::string& path);

// What an OPEN asks of its path (flags: SSH_FXF_*), as OpenSSH's server
// reads them into open(2)'s: WRITE or APPEND write, READ (or neither)
// reads. An exclusive create (CREAT with EXCL) makes a new file whatever
// else it asks: it writes the folder, so the policy is asked a new file's
// upload (never an overwrite or append, which it cannot be), and a file
// there is answered as open(2)'s EEXIST, never opened. EXCL without CREAT
// asks nothing more, as open(2) ignores it.
struct OpenAsk {
    bool reads = false;
    bool writes = false;
    bool makesNew = false;
};
OpenAsk openAsk(std::uint32_t flags);

// Whether the storage can serve an OPEN that writes (flags: SSH_FXF_*;
// existing: the size of the file there, -1 for none): APPEND needs append,
// and writing into a file's bytes without emptying it (no TRUNC) needs
// writeAtOffset. Anything else writes a new or emptied file from its start.
// False: refused (SSH_FX_OP_UNSUPPORTED) before anything is made, emptied or
// reserved.
bool storageServesOpen(const storage::Capabilities& can, std::uint32_t flags, std::int64_t existing);
// Whether the storage can serve a write at offset into a file whose bytes
// so far were written in order up to end (a handle that does not append):
// anywhere with writeAtOffset, else only at end.
bool storageServesWrite(const storage::Capabilities& can, std::int64_t end, std::int64_t offset);

}  // namespace orva3::sftp::SftpRules
