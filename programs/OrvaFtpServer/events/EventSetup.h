#pragma once
// The process's subscribers of what sessions and the defender do
// (Events.h): /metrics (the events by kind, logins, bans), the transfer log
// (a line a transfer that began, as log.xml's transfer-log asks) and the
// hooks of the data folder's hooks file (HookRunner). apply puts them in
// place at the start-up and again at each reload, which takes a changed
// hooks file; the node is how events name this server.
//
// Threads: the thread that starts or reloads the server.
#include <string>

namespace EventSetup {

void apply(const std::string& dataDir);
// On a store, the hooks' deliveries go to the site's queue, from which any
// node delivers (HookRunner::followSite); once the node has its name. Again:
// nothing to do.
void followSite();
// How events name this server: its name in a store's registry
// ("host:port"), else the host's name.
std::string nodeName();

}  // namespace EventSetup
