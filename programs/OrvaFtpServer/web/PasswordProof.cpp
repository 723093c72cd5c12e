#include "PasswordProof.h"

#include <openssl/crypto.h>
#include <win32/codepage.h>

namespace PasswordProof {

Proof prove(const std::string& user, const std::string& password, const Client& client, LoginParty& party)
{
    AccountLogin::Request request;
    request.user = user;
    std::string systemPassword;
    // As the login takes it: the accounts' hashes hold Shift_JIS, and a
    // password without that form is checked as it came.
    request.password = win32::cp932::fromUtf8Reversible(password, systemPassword) ? systemPassword : password;
    OPENSSL_cleanse(systemPassword.data(), systemPassword.size());
    request.address = client.address;
    request.port = client.port;
    request.listener = client.listener;
    // The web client is served over TLS only.
    request.tls = true;
    request.protocol = AccountProtocols::Protocol::WEB;
    request.proofOnly = true;
    // Never taken: a proof admits no session.
    AccountSeat seat;
    const AccountLogin::Outcome outcome = AccountLogin::logIn(request, seat, party);
    OPENSSL_cleanse(request.password.data(), request.password.size());
    Proof proof;
    proof.fromDirectory = outcome.fromDirectory();
    if (outcome.result == AccountLogin::Result::ACCEPTED) proof.answer = Answer::PROVEN;
    else if (outcome.result == AccountLogin::Result::UNAVAILABLE) proof.answer = Answer::UNAVAILABLE;
    return proof;
}

}  // namespace PasswordProof
