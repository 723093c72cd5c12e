#pragma once
// The TLS of one FTP session (explicit FTPS): the rules the server set
// before the session ran (offered at all, required for the login, required
// for data) and what the client has done since: AUTH (the session context
// its data connections must resume), PBSZ, PROT. Owned and used by the
// session thread alone.
#include <memory>
#include <string>

#include "orva3/net/TlsContext.h"

namespace orva3::net {

class SessionTls {
public:
    // TLS with the loaded context (null or not loaded: no TLS at all).
    void offer(std::shared_ptr<const TlsContext> context, bool requireLogin, bool requireData);
    bool isOffered() const;
    // The context; only while TLS is offered.
    const TlsContext& getContext() const;

    // USER and PASS on a clear control connection are refused.
    bool refusesLogin(bool controlSecured) const;
    // A data connection without PROT P is refused.
    bool refusesData() const;
    // From now on data connections need PROT P whatever the server's rule
    // (a logged-in account's own).
    void requireData();

    // AUTH succeeded with this session context: PBSZ and PROT start over.
    void begin(const std::string& sessionContext);
    const std::string& getSessionContext() const;
    void setProtectionBuffer();
    bool hasProtectionBuffer() const;
    void setDataProtected(bool protect);
    bool isDataProtected() const;

private:
    std::shared_ptr<const TlsContext> context;
    bool requiredForLogin = false;
    bool requiredForData = false;
    // This control connection's TLS session context: its data connections
    // can resume its sessions and no other's.
    std::string sessionContext;
    bool protectionBufferSet = false;
    bool dataProtected = false;
};

}  // namespace orva3::net
