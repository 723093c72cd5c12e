/*
 * Keeps one session's TLS rules and the client's progress as plain state, which the refusal checks
 * combine on demand.
 */
#include "orva3/ftp/SessionTls.h"

namespace orva3::net {

void SessionTls::offer(std::shared_ptr<const TlsContext> offered, bool requireLogin, bool requireData) {
    // An unloaded context becomes null, so isOffered turns false and neither refusal applies,
    // whatever the two flags say.
    context = offered && offered->isLoaded() ? std::move(offered) : nullptr;
    requiredForLogin = requireLogin;
    requiredForData = requireData;
}

bool SessionTls::isOffered() const { return context != nullptr; }

const TlsContext& SessionTls::getContext() const { return *context; }

bool SessionTls::refusesLogin(bool controlSecured) const {
    return isOffered() && requiredForLogin && !controlSecured;
}

// begin leaves this flag set; only another offer can lower it.
void SessionTls::requireData() { requiredForData = true; }
bool SessionTls::refusesData() const { return isOffered() && requiredForData && !dataProtected; }

void SessionTls::begin(const std::string& made) {
    sessionContext = made;
    // Both resets must precede the setters: startImplicitTls calls begin first, or its PROT P
    // state would be wiped.
    protectionBufferSet = false;
    dataProtected = false;
}

const std::string& SessionTls::getSessionContext() const { return sessionContext; }

void SessionTls::setProtectionBuffer() { protectionBufferSet = true; }

bool SessionTls::hasProtectionBuffer() const { return protectionBufferSet; }

void SessionTls::setDataProtected(bool protect) { dataProtected = protect; }

bool SessionTls::isDataProtected() const { return dataProtected; }

}  // namespace orva3::net
