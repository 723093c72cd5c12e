#pragma once
// The SFTP session's rules that rest on nothing but their arguments: what a
// mode a client asks for becomes, and where a path's text leads. Apart from
// the session so that each is pinned by a test of its own.
//
// Threads: any; processUmask reads the process's mask once.
#include <string>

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

}  // namespace orva3::sftp::SftpRules
