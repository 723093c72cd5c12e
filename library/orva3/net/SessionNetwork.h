#pragma once
// What the server's network settings ask of one session, set before its
// thread runs: where passive data connections listen and what PASV names,
// whether names on the wire are UTF-8 until the client chooses, the speed
// limits the server shares among its sessions, whether the session came
// on the implicit FTPS port, which balancers may name the client, and the
// one address the server listens on.
#include <memory>
#include <string>

#include "orva3/net/ProxyTrust.h"
#include "orva3/net/SpeedLimit.h"

namespace orva3::net {

struct SessionNetwork {
    // Passive ports, both ends included.
    int passivePortFirst = 49152;
    int passivePortLast = 65534;
    // The IPv4 address PASV names; empty: the control connection's local
    // address.
    std::string passiveAddress;
    // Names on the wire in UTF-8 until OPTS UTF8 chooses; false keeps
    // Shift_JIS names as the original server speaks them.
    bool utf8Names = false;
    // Null: no limit.
    std::shared_ptr<SpeedLimit> speedLimit;
    // The connection came on the implicit FTPS port: TLS starts before the
    // greeting and data connections are protected until PROT C.
    bool implicitTls = false;
    // The balancers whose PROXY protocol header names the client (null or
    // without prefixes: none, no header is read).
    std::shared_ptr<const ProxyTrust> proxy;
    // The peer is a trusted balancer: the client is the one its header
    // names, known only once the session has read it.
    bool isTrustedProxy(const std::string& peer) const { return proxy != nullptr && proxy->isOn() && proxy->trusts(peer); }
    // The one local address the passive listeners bind (empty: every
    // address), the server's own listen address.
    std::string listenAddress;
};

}  // namespace orva3::net
