// The web client's single sign-on on the session (WebSignOn.h): the
// provider's answer taken, then the session logged in as the account the
// ID token names, through the login every protocol makes (every step but
// the password's proof). A refusal is recorded with why and told to the
// login page by a word. An ACME CA's challenge is answered here too: it is
// asked before any login, as a sign-on begins.
#include "ThreadOrvaWebServer.h"

#include "../defender/Defender.h"
#include "../services/SiteCertificates.h"
#include "WebSignOn.h"
#include "orva3/convert/CodecShownText.h"

void ThreadOrvaWebServer::signOnRefused(const std::string& user, const std::string& reason)
{
    orva3::type::PairList values;
    values.add("USER", user);
    values.add("REASON", orva3::convert::CodecShownText::fromUtf8(reason));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", std::to_string(getPort()));
    server.writeLog(3000721, values, "ThreadOrvaWebServer::signOnRefused", __LINE__);
}

bool ThreadOrvaWebServer::acmeChallengeAnswer(const std::string& token, std::string& keyAuthorization)
{
    return SiteCertificates::answer(token, keyAuthorization);
}

std::string ThreadOrvaWebServer::signOnOptions()
{
    return WebSignOn::options();
}

bool ThreadOrvaWebServer::clientPasswordAllowed()
{
    return WebSignOn::passwordAllowed();
}

bool ThreadOrvaWebServer::beginSignOn(std::string& address, std::string& binding)
{
    std::string reason;
    if (WebSignOn::begin(address, binding, reason)) return true;
    signOnRefused("-", "could not begin: " + reason);
    return false;
}

ThreadOrvaWebServer::SignedOn ThreadOrvaWebServer::finishSignOn(const std::map<std::string, std::string>& query,
                                                                const std::string& binding)
{
    OidcSignOn::Identity identity;
    std::string reason;
    const OidcSignOn::Outcome outcome = WebSignOn::finish(query, binding, identity, reason);
    if (outcome == OidcSignOn::Outcome::PROVIDER_AWAY) {
        signOnRefused("-", reason);
        return {LoginAnswer::REFUSED, {}, "away"};
    }
    if (outcome == OidcSignOn::Outcome::REFUSED) {
        // A forged or replayed answer is a guess at a login, scored as one.
        server.offend(Offence::FAILED_LOGIN);
        signOnRefused("-", reason);
        return {LoginAnswer::REFUSED, {}, "refused"};
    }
    // A group of the provider's may name one account for all its users.
    const std::string account = WebSignOn::accountOf(identity);
    const LoginAnswer answered = logInSignedOn(account);
    if (answered == LoginAnswer::ACCEPTED) return {answered, account, {}};
    // The login wrote its own records; this one says it was a sign-on's.
    signOnRefused(orva3::convert::CodecShownText::fromUtf8(account), "the login refused it: " + signOnRefusal);
    return {answered, {}, signOnRefusal};
}
