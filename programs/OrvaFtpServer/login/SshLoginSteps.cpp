/*
 * Matches the methods a login has given so far against the ones its account asks, by position in a
 * list. Nothing is kept between calls: both lists are worked out afresh from the request and the
 * account each time.
 */
#include "SshLoginSteps.h"

#include <algorithm>

#include "../records/SettingRow.h"
#include "AccountSecondFactor.h"

namespace SshLoginSteps {

Required of(const DataAccount& account)
{
    Required required;
    for (const std::string& method : SettingRows::splitList(account.getLimits().sshSteps)) {
        if (method == CODE)
            required.code = true;
        else
            required.factors.push_back(method);
    }
    if (AccountSecondFactor::isAsked(account)) required.code = true;
    return required;
}

// Never empty, so callers may read the first entry; a key's fingerprint counts only when no
// methods are listed.
std::vector<std::string> given(const AccountLogin::Request& request)
{
    if (!request.methods.empty()) return request.methods;
    return {request.keyFingerprint.empty() ? PASSWORD : PUBLIC_KEY};
}

bool bringsPassword(const AccountLogin::Request& request)
{
    const std::vector<std::string> methods = given(request);
    return std::find(methods.begin(), methods.end(), PASSWORD) != methods.end();
}

bool inOrder(const DataAccount& account, const AccountLogin::Request& request)
{
    const std::vector<std::string> methods = given(request);
    const Required required = of(account);
    if (required.factors.empty())
        return methods.size() == 1 && account.getLimits().sshMethods.find(methods[0]) != std::string::npos;
    // A prefix is enough: "publickey" alone passes for "publickey,password", "password" alone does
    // not. The size check comes first because std::equal would otherwise read past the factors.
    return methods.size() <= required.factors.size() &&
           std::equal(methods.begin(), methods.end(), required.factors.begin());
}

std::string nextFactor(const DataAccount& account, const AccountLogin::Request& request)
{
    const std::vector<std::string> methods = given(request);
    const Required required = of(account);
    // Goes by count alone, so inOrder must judge the order: one method given of two yields the
    // second factor.
    return methods.size() < required.factors.size() ? required.factors[methods.size()] : std::string();
}

bool beginsWith(const DataAccount& account, const std::string& method)
{
    const Required required = of(account);
    if (required.factors.empty()) return account.getLimits().sshMethods.find(method) != std::string::npos;
    return required.factors.front() == method;
}

std::string joined(const std::vector<std::string>& methods)
{
    std::string text;
    for (const std::string& method : methods) text += (text.empty() ? "" : ",") + method;
    return text;
}

}  // namespace SshLoginSteps
