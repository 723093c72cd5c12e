#pragma once
// How this server is named among the servers of a site: in the store's
// registry of live sessions (where another server's admin finds its
// sessions to list and end), in status, /status, the labels of /metrics
// and the start's records. The network settings' node-name when it gives
// one; else a name that differs for every host and listen address: the
// host's name, the first eight characters of its machine id (two hosts of
// one name differ), the listen address ("*" for every address) and the
// port, "ftp1-3f2a9c1e@10.0.0.11:21". Two servers of one machine on one
// port listen on different addresses, so their names differ too.
//
// Threads: current is set by the thread that starts the server and read
// by any (under a lock).
#include <string>

class DataNetwork;

namespace NodeName {

// The name of a server with these network settings on the port.
std::string of(const DataNetwork& network, int port);
// The default name of a server on the listen address ("": every address)
// and port.
std::string fallback(const std::string& listenAddress, int port);

// The name this server took at its start ("" before).
std::string current();
void setCurrent(const std::string& name);
// The server starts with these settings on the port: its name from now on
// (current), and the label every series of /metrics shows.
void take(const DataNetwork& network, int port);

}  // namespace NodeName
