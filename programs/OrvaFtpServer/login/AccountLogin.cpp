#include "AccountLogin.h"

#include <win32/codepage.h>
#include <win32/names.h>

#include <vector>

#include "../services/AccountAdmission.h"
#include "../services/DirectoryAnswers.h"
#include "../services/EffectiveAccount.h"
#include "../services/ProgramGlobals.h"
#include "../defender/Defender.h"
#include "../records/AccountGroups.h"
#include "DirectoryLogin.h"
#include "IdentitySources.h"
#include "LoginSteps.h"
#include "SshLoginSteps.h"
#include "orva3/UtilityString.h"
#include "orva3/convert/CodecShownText.h"

using LoginSteps::holdsKey;
using LoginSteps::loginEvent;

namespace {

const char* const USER_PLACEHOLDER = "${user}";
constexpr int STATUS_ENABLED = 1;

// The address and port a record names the client by.
void addClient(orva3::type::PairList& values, const AccountLogin::Request& request)
{
    values.add("IPADDRESS", request.address);
    values.add("PORT", std::to_string(request.port));
}

std::string utf8Of(const std::string& text)
{
    std::string out;
    return win32::cp932::toUtf8(text, out) ? out : std::string("?");
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

// Where an accepted login's account came from.
orva3::session::ResolvedAccount::Source sourceOf(const DataAccount& account, const DirectoryLogin::Asked& directory)
{
    using Source = orva3::session::ResolvedAccount::Source;
    if (directory.external) return Source::EXTERNAL;
    if (directory.asked) return Source::DIRECTORY;
    return AccountGroups::namesOf(account).empty() ? Source::LOCAL : Source::GROUP;
}

}  // namespace

bool AccountLogin::wouldTakeKey(const std::string& user, const std::string& fingerprint)
{
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    DataAccount account = EffectiveAccount::of(dataAccountList.findByName(user));
    // A directory user's keys are the directory's.
    Request asked;
    asked.user = user;
    asked.keyFingerprint = fingerprint;
    asked.methodsAsked = true;
    asked.protocol = AccountProtocols::Protocol::SFTP;
    bool external = false;
    if (account.getId() == -1 && anonymousUserName != orva3::UtilityString::toLower(user) &&
        !Defender::global().isAccountLocked(user)) {
        // The sources in their order, the first that knows the name
        // answering; the external source proves the key itself.
        DirectoryLogin::Asked directory;
        for (const std::string& source : IdentitySources::order()) {
            directory = source == LdapSettings::SOURCE_LDAP ? DirectoryLogin::ask(user, std::string(), true, account)
                                                            : IdentitySources::askExternal(asked, account);
            if (directory.answer != AccountDirectory::Answer::NOT_FOUND) break;
        }
        if (directory.answer != AccountDirectory::Answer::FOUND || directory.noDefaultAccount ||
            Defender::global().isAccountLocked(directory.name))
            return false;
        external = directory.external;
    }
    return account.getId() != -1 && account.getStatus() == STATUS_ENABLED &&
           SshLoginSteps::beginsWith(account, SshLoginSteps::PUBLIC_KEY) &&
           (external || holdsKey(account, fingerprint));
}

AccountLogin::Outcome AccountLogin::logIn(const Request& request, AccountSeat& seat, LoginParty& party)
{
    Outcome outcome;
    LoginAttempt attempt(request, seat, party, outcome);
    for (const std::unique_ptr<LoginStep>& step : LoginSteps::forRequest(request)) {
        const std::optional<Result> ended = step->run(attempt);
        if (!ended) continue;
        outcome.result = *ended;
        outcome.endedBy = step->name();
        // A banned address's session ends: what it held goes with it.
        if (outcome.result != Result::BANNED) seat.leave();
        return outcome;
    }
    const DirectoryLogin::Asked& directory = attempt.directory;
    outcome.result = Result::ACCEPTED;
    orva3::session::ResolvedAccount& resolved = outcome.resolved;
    resolved.source = sourceOf(outcome.account, directory);
    resolved.amended = attempt.amended;
    if (request.proofOnly) {
        // The account's count, by its own name: every spelling is one account.
        dataAccountList.resetFailCount(outcome.account.getName());
        return outcome;
    }

    outcome.storage = std::move(attempt.homeStorage);
    outcome.expiry = AccountAdmission::expiryMoment(outcome.account.getLimits().expires);
    resolved.name = outcome.account.getName();
    {
        // The home's names are counted as the disk holds them.
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        resolved.policy = LoginSteps::policyOf(outcome.account, attempt.firstSession, *outcome.storage);
    }
    if (directory.asked) {
        // Who the directory says the user is: its groups, for the records,
        // and for the sessions of the user the directory's answer until its
        // next re-check.
        resolved.groups = directory.groups;
        // The directory's users are asked again while they are served; an
        // external source's at their next login.
        if (!directory.external) {
            DirectoryAnswers::global().note(directory.name, directory.groups);
            DirectoryAnswers::global().watch(DirectoryLogin::askAgain);
        }
        orva3::type::PairList values;
        values.add("USER", outcome.account.getName());
        values.add("GROUPS", orva3::convert::CodecShownText::fromUtf8(joined(directory.groups)));
        addClient(values, request);
        party.record(2000760, values, "AccountLogin::logIn", __LINE__);
    } else {
        for (const std::string& name : AccountGroups::namesOf(outcome.account)) resolved.groups.push_back(utf8Of(name));
    }
    // The session's records count towards its account from now on.
    outcome.scope = RecordBound::global().ofAccount(outcome.account.getName());
    // A directory user is shown by the directory's name, whatever spelling
    // the client gave.
    outcome.shownUser = directory.asked ? outcome.account.getName() : request.user;
    if (attempt.anonymous) {
        // An anonymous client is known by the address it typed as password.
        outcome.shownUser = request.user + "|" + request.shownPassword;
        dataAccountList.resetFailCount(anonymousUserName);
    } else {
        dataAccountList.resetFailCount(outcome.account.getName());
    }
    return outcome;
}

orva3::session::SessionPolicy AccountLogin::policyAfterEdit(const DataAccount& account, orva3::storage::Storage& home)
{
    // The home's names are counted as the disk holds them, as at a login.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    return LoginSteps::policyOf(account, false, home);
}

void AccountLogin::enter(const Outcome& outcome, orva3::storage::Storage& storage, const Request& request,
                         LoginParty& party)
{
    orva3::session::Event event =
        loginEvent(orva3::session::EventKind::LOGIN, request, outcome.homeText, outcome.home);
    event.account = utf8Of(outcome.account.getName());
    event.user = utf8Of(outcome.shownUser);
    event.named = outcome.homeText.empty() ? std::string("/") : outcome.homeText;
    party.emit(event);

    std::string loginDir = outcome.account.getLoginDir();
    if (loginDir.empty()) return;
    loginDir = orva3::UtilityString::replaceAll(loginDir, USER_PLACEHOLDER, outcome.account.getName());
    // A path of the storage, so in UTF-8.
    std::string storageLoginDir;
    if (!win32::cp932::toUtf8(loginDir, storageLoginDir)) storageLoginDir.clear();
    const bool entered = !storageLoginDir.empty() && storage.changeFolder(storageLoginDir);
    orva3::type::PairList dirValues;
    dirValues.add("USER", outcome.shownUser);
    dirValues.add("PATH", loginDir);
    if (!entered) addClient(dirValues, request);
    party.record(entered ? 2000022 : 3000003, dirValues, "AccountLogin::enter", __LINE__);
}
