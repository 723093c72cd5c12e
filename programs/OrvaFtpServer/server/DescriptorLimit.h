#pragma once
// The server's own limit of open descriptors.

namespace DescriptorLimit {

// Raises the soft limit of open descriptors to the hard one. Every session
// holds descriptors (its connection, a data connection and its listener,
// the files it moves; an SFTP session up to its 1,024 handles), and the
// soft limit a service is given (1,024 under systemd) runs out long before
// the sessions the server is set up for: accepts, the log and other
// sessions' files would fail with it. The hard limit stays the
// administrator's (LimitNOFILE=, ulimit -Hn).
void raiseToHard();

}  // namespace DescriptorLimit
