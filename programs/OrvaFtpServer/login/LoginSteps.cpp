#include "LoginSteps.h"

#include <openssl/crypto.h>

#include <win32/codepage.h>
#include <win32/names.h>
#include <win32/path.h>

#include <ctime>

#include "../services/AccountActivity.h"
#include "../services/AccountAdmission.h"
#include "../services/EffectiveAccount.h"
#include "../services/ProgramGlobals.h"
#include "../defender/Defender.h"
#include "../records/AccountMounts.h"
#include "../records/AccountPassword.h"
#include "../records/DataLock.h"
#include "../storage/AccountStorage.h"
#include "../storage/MountUsages.h"
#include "AccountSecondFactor.h"
#include "IdentitySources.h"
#include "LocalAccountDirectory.h"
#include "SshLoginSteps.h"
#include "orva3/UtilityString.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/sftp/SshKeys.h"

using LoginSteps::loginEvent;
using LoginSteps::holdsKey;
using LoginSteps::methodAllowed;
using Result = AccountLogin::Result;

namespace {

// What a client is told of its account's store (Outcome::awayText).
const char* const AWAY_TEXT = "The account's file store does not answer; try again later";
const char* const UNSET_TEXT = "The account's file store is not set up; ask the administrator";
constexpr int STATUS_ENABLED = 1;

std::string number(long long value)
{
    return std::to_string(value);
}

// The address and port a record names the client by.
void addClient(orva3::type::PairList& values, const AccountLogin::Request& request)
{
    values.add("IPADDRESS", request.address);
    values.add("PORT", number(request.port));
}

std::string utf8Of(const std::string& text)
{
    std::string out;
    return win32::cp932::toUtf8(text, out) ? out : std::string("?");
}


// A login that failed, for a reason a script tests.
void emitFailed(const AccountLogin::Request& request, const char* reason, LoginParty& party)
{
    orva3::session::Event event = loginEvent(orva3::session::EventKind::LOGIN_FAILED, request);
    event.result = orva3::session::EventResult::FAILED;
    event.reason = reason;
    party.emit(event);
}


// A right password over a protocol the account may not use (3000780).
void refuseProtocol(const AccountLogin::Request& request, LoginParty& party)
{
    orva3::type::PairList values;
    values.add("USER", request.user);
    values.add("PROTOCOL", AccountProtocols::nameOf(request.protocol, request.tls));
    addClient(values, request);
    party.record(3000780, values, "AccountLogin::refuseProtocol", __LINE__);
    emitFailed(request, "protocol", party);
}

// The credentials the request brings are the account's, every one of them:
// its key, its password (through the verified-password cache of the
// server's own accounts; a directory user's was proven by the directory).
bool credentialHolds(const DataAccount& account, const AccountLogin::Request& request, const std::string& password,
                     const DirectoryLogin::Asked& directory)
{
    // The external source proved the key or the password itself.
    if (directory.external) return directory.answer == AccountDirectory::Answer::FOUND;
    if (!request.keyFingerprint.empty() && !holdsKey(account, request.keyFingerprint)) return false;
    if (!SshLoginSteps::bringsPassword(request)) return !request.keyFingerprint.empty();
    if (directory.asked) return directory.answer == AccountDirectory::Answer::FOUND;
    if (request.byShare) return true;
    AccountDirectory::Identity identity;
    return LocalAccountDirectory().verify(request.user, password, identity) == AccountDirectory::Answer::FOUND;
}

// Whether the request's second factor holds, for an account whose first
// one was right: no code asked, or its code right and not taken before.
// codeNeeded: none given yet where it is given apart (SSH asks for it
// then). required: the account's SSH steps end with a code, which an
// account without a key can never give.
bool secondFactorHolds(const DataAccount& account, const AccountLogin::Request& request, const std::string& code,
                       bool required, bool& codeNeeded, std::optional<std::size_t>& recoveryLeft)
{
    codeNeeded = false;
    if (!AccountSecondFactor::isAsked(account) && !required) return true;
    if (!request.codeInPassword && !request.code) {
        codeNeeded = true;
        return false;
    }
    std::size_t left = 0;
    const AccountSecondFactor::Taken taken = AccountSecondFactor::take(account, code, std::time(nullptr), left);
    if (taken == AccountSecondFactor::Taken::RECOVERY) recoveryLeft = left;
    return taken != AccountSecondFactor::Taken::REFUSED;
}

// A login by one of the account's recovery codes (3000781): its holder
// lost the app, or somebody else holds the codes. The code is never named.
void recordRecovery(const AccountLogin::Request& request, const DataAccount& account, std::size_t left,
                    LoginParty& party)
{
    orva3::type::PairList values;
    values.add("USER", account.getName());
    values.add("LEFT", number(static_cast<long long>(left)));
    addClient(values, request);
    party.record(3000781, values, "AccountLogin::secondFactorHolds", __LINE__);
}

// A login the directory could not answer: refused for now, scoring nothing
// (3000760, with each server's reason).
void directoryUnavailable(const AccountLogin::Request& request, const std::string& reason, LoginParty& party)
{
    orva3::type::PairList values;
    values.add("USER", request.user);
    values.add("REASON", orva3::convert::CodecShownText::fromUtf8(reason));
    addClient(values, request);
    party.record(3000760, values, "AccountLogin::logIn", __LINE__);
    emitFailed(request, "directory-unavailable", party);
}

// A directory user whose default account is not there (3000761): nobody
// may log in so, right password or not.
void noDefaultAccount(const AccountLogin::Request& request, const std::string& account, LoginParty& party)
{
    orva3::type::PairList values;
    values.add("USER", request.user);
    values.add("ACCOUNT", account);
    addClient(values, request);
    party.record(3000761, values, "AccountLogin::logIn", __LINE__);
    emitFailed(request, "not-admitted", party);
}

// A refusal as a wrong secret's: its event (record 3000002 names the
// address, for a log watcher), the address scored and the account's
// failures counted towards its lock. A link's use guesses nothing.
Result refuseAsWrong(LoginAttempt& attempt)
{
    const AccountLogin::Request& request = attempt.request;
    emitFailed(request, EventRecords::LOGIN_REFUSED, attempt.party);
    if (request.byShare) return Result::REFUSED;
    attempt.party.offend(Offence::FAILED_LOGIN);
    const DirectoryLogin::Asked& directory = attempt.directory;
    if (directory.answer == AccountDirectory::Answer::WRONG_SECRET)
        Defender::global().accountFailed(directory.name.empty() ? request.user : directory.name, request.address,
                                         request.port);
    else if (attempt.outcome.account.getId() != -1 && !attempt.locked)
        Defender::global().accountFailed(attempt.outcome.account.getName(), request.address, request.port);
    return Result::REFUSED;
}

class AdmitStep : public LoginStep {
public:
    const char* name() const override { return "admit"; }
    std::optional<Result> run(LoginAttempt& attempt) override
    {
        // A session that was open when its address was banned guesses no more.
        if (!Defender::global().admit(attempt.request.address)) return Result::BANNED;
        return std::nullopt;
    }
};

// Who the name is: one of the server's own accounts (they come first, so an
// administrator's own keeps working while the directory is down), else the
// directory's user, made from the default account and its groups.
class IdentifyStep : public LoginStep {
public:
    const char* name() const override { return "identify"; }
    std::optional<Result> run(LoginAttempt& attempt) override
    {
        const AccountLogin::Request& request = attempt.request;
        AccountLogin::Outcome& outcome = attempt.outcome;
        // Accounts and settings are the system's texts.
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        attempt.anonymous = orva3::UtilityString::toLower(request.user) == anonymousUserName;
        // The hash is slow on purpose: checked on a copy, outside the lock, so
        // that other logins and the settings window never wait for it.
        attempt.unresolved = dataAccountList.findByName(request.user);
        outcome.account = EffectiveAccount::of(attempt.unresolved);
        const bool local = outcome.account.getId() != -1;
        const std::vector<std::string> sources =
            local || attempt.anonymous || !request.hasSystemForm ? std::vector<std::string>() : IdentitySources::order();
        const bool directoryUser = !sources.empty();
        // A locked account refuses the right password like a wrong one: a
        // guesser learns nothing from the lock (and no source is asked: a
        // directory's own lockout counts no more of the guesses).
        attempt.locked = (local || directoryUser) &&
                         Defender::global().isAccountLocked(local ? outcome.account.getName() : request.user);
        if (!directoryUser || attempt.locked) return std::nullopt;
        // The first source that knows the name answers.
        for (const std::string& source : sources) {
            const std::optional<Result> ended = source == LdapSettings::SOURCE_LDAP ? askDirectory(attempt)
                                                                                    : askExternal(attempt);
            if (ended || attempt.directory.answer != AccountDirectory::Answer::NOT_FOUND) return ended;
        }
        return std::nullopt;
    }

private:
    // The LDAP directory's answer.
    static std::optional<Result> askDirectory(LoginAttempt& attempt)
    {
        const AccountLogin::Request& request = attempt.request;
        AccountLogin::Outcome& outcome = attempt.outcome;
        // A link's use asks only that the directory finds the user now,
        // as a key's login does: the user's password is not the link's.
        DirectoryLogin::Asked& directory = attempt.directory;
        directory = DirectoryLogin::ask(request.user, request.password,
                                        !SshLoginSteps::bringsPassword(request) || request.byShare ||
                                            request.signedOn,
                                        outcome.account);
        return afterAsked(attempt);
    }

    // The external source's answer: its user's account made whole.
    static std::optional<Result> askExternal(LoginAttempt& attempt)
    {
        attempt.directory = IdentitySources::askExternal(attempt.request, attempt.outcome.account);
        return afterAsked(attempt);
    }

    static std::optional<Result> afterAsked(LoginAttempt& attempt)
    {
        const AccountLogin::Request& request = attempt.request;
        AccountLogin::Outcome& outcome = attempt.outcome;
        DirectoryLogin::Asked& directory = attempt.directory;
        if (directory.answer == AccountDirectory::Answer::UNAVAILABLE) {
            directoryUnavailable(request, (directory.external ? "external identity source: " : "") + directory.reason,
                                 attempt.party);
            return Result::UNAVAILABLE;
        }
        // Every spelling is the one account the source holds: its lock
        // too, though the source had to be asked to know it.
        if (!directory.name.empty() && directory.name != request.user &&
            Defender::global().isAccountLocked(directory.name))
            attempt.locked = true;
        if (directory.noDefaultAccount) {
            noDefaultAccount(request, directory.defaultAccount, attempt.party);
            return Result::NOT_ADMITTED;
        }
        // A directory group maps to the account group of its name: the
        // user's directory groups first, then the default account's (the
        // external source's user was made so by its answer already).
        if (directory.answer == AccountDirectory::Answer::FOUND && !directory.external) {
            attempt.unresolved = outcome.account;
            outcome.account = DirectoryLogin::throughGroups(outcome.account, directory.groups);
        }
        return std::nullopt;
    }
};

// The secret the client brings (a password, a key it holds; a link's use
// was proven by the caller), then the account's second factor.
class ProveStep : public LoginStep {
public:
    const char* name() const override { return "prove"; }
    std::optional<Result> run(LoginAttempt& attempt) override
    {
        const AccountLogin::Request& request = attempt.request;
        const DataAccount& account = attempt.outcome.account;
        const DirectoryLogin::Asked& directory = attempt.directory;
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        const bool checked = request.hasSystemForm && !attempt.locked && account.getStatus() == STATUS_ENABLED &&
                             (!attempt.anonymous || request.keyFingerprint.empty()) &&
                             methodAllowed(account, request);
        // A password that brings the code: told apart only for an account
        // of the server's own that asks for one, whose password is the
        // rest. A directory user's secret is the directory's alone.
        std::string password = request.password;
        std::string code = request.code.value_or(std::string());
        if (request.codeInPassword && !directory.asked && AccountSecondFactor::isAsked(account))
            AccountSecondFactor::split(request.password, password, code);
        bool proven = checked && credentialHolds(account, request, password, directory);
        // An account whose SSH steps ask more: the methods given so far were
        // right, the next is asked (nothing failed, nothing counted).
        const std::string nextMethod =
            proven && request.methodsAsked ? SshLoginSteps::nextFactor(account, request) : std::string();
        const bool stepNeeded = !nextMethod.empty();
        bool codeNeeded = false;
        std::optional<std::size_t> recoveryLeft;
        // Asked only once the first factor is right; a wrong code counts as
        // a wrong password, and the client learns no more than that.
        if (proven && !stepNeeded && !directory.asked && !request.byShare && !request.factorProven &&
            !request.proofOnly)
            proven = secondFactorHolds(account, request, code,
                                       request.methodsAsked && SshLoginSteps::of(account).code, codeNeeded,
                                       recoveryLeft);
        if (recoveryLeft) recordRecovery(request, account, *recoveryLeft, attempt.party);
        // A password checked against no account's hash costs a check all
        // the same: a wrong name takes as long as a wrong password.
        if (!checked && SshLoginSteps::bringsPassword(request) && !request.byShare)
            static_cast<void>(AccountPassword::checkDecoy(request.password));
        if (!proven && !codeNeeded && !request.byShare) {
            DataLock::Guard guard(DataLock::get());
            dataAccountList.incrementFailCount(attempt.anonymous ? anonymousUserName : request.user);
        }
        // An account in the old stored form gets the current one now.
        if (proven && !attempt.anonymous && SshLoginSteps::bringsPassword(request) && !directory.asked &&
            !request.byShare)
            dataAccountList.rewriteOldPassword(request.user, password);
        OPENSSL_cleanse(password.data(), password.size());
        OPENSSL_cleanse(code.data(), code.size());
        // Nothing failed yet: the same login goes on with its next step.
        if (stepNeeded) {
            attempt.outcome.nextMethod = nextMethod;
            return Result::STEP_NEEDED;
        }
        if (codeNeeded) {
            attempt.outcome.nextMethod = SshLoginSteps::CODE;
            return Result::CODE_NEEDED;
        }
        if (!proven) return refuseAsWrong(attempt);
        // What proved it, for the session's records: SSH's methods in order.
        if (request.methodsAsked)
            attempt.outcome.methods = SshLoginSteps::joined(SshLoginSteps::given(request)) +
                                      (request.code ? std::string(",") + SshLoginSteps::CODE : std::string());
        return std::nullopt;
    }
};

// What the external source makes of a server's own account or a directory
// user for this login (external-identity-amend), asked once the secret
// proved right (a guess never reaches the source) and before the protocol,
// the home and the account's conditions judge what it changed. Its refusal
// is told and scored as a wrong password's, with its own record (3000763);
// no answer refuses the login for now, as an absent directory does.
class AmendStep : public LoginStep {
public:
    const char* name() const override { return "amend"; }
    std::optional<Result> run(LoginAttempt& attempt) override
    {
        const AccountLogin::Request& request = attempt.request;
        AccountLogin::Outcome& outcome = attempt.outcome;
        DirectoryLogin::Asked& directory = attempt.directory;
        // An anonymous login names nobody; a link's use is its account's
        // share as it stands; the source's own user it made itself.
        if (attempt.anonymous || request.byShare || directory.external || outcome.account.getId() == -1 ||
            !IdentitySources::amends())
            return std::nullopt;
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        const IdentitySources::Amendment amendment = IdentitySources::askAmendment(
            request, directory.asked ? "directory" : "local", attempt.unresolved, outcome.account);
        if (amendment.answer == AccountDirectory::Answer::UNAVAILABLE) {
            directoryUnavailable(request, "external identity source: " + amendment.reason, attempt.party);
            return Result::UNAVAILABLE;
        }
        if (amendment.answer == AccountDirectory::Answer::WRONG_SECRET) return refuseBySource(attempt, "deny");
        if (amendment.answer != AccountDirectory::Answer::FOUND) return std::nullopt;
        if (amendment.disabled) return refuseBySource(attempt, "disabled");
        attempt.amended = true;
        if (amendment.hasGroups && directory.asked) directory.groups = amendment.groups;
        orva3::type::PairList values;
        values.add("USER", outcome.account.getName());
        values.add("FIELDS", amendment.fields);
        addClient(values, request);
        attempt.party.record(2000763, values, "AccountLogin::logIn", __LINE__);
        return std::nullopt;
    }

private:
    static Result refuseBySource(LoginAttempt& attempt, const char* reason)
    {
        const AccountLogin::Request& request = attempt.request;
        orva3::type::PairList values;
        values.add("USER", attempt.outcome.account.getName());
        values.add("REASON", reason);
        addClient(values, request);
        attempt.party.record(3000763, values, "AccountLogin::logIn", __LINE__);
        emitFailed(request, "identity-refused", attempt.party);
        {
            DataLock::Guard guard(DataLock::get());
            dataAccountList.incrementFailCount(request.user);
        }
        attempt.party.offend(Offence::FAILED_LOGIN);
        Defender::global().accountFailed(attempt.outcome.account.getName(), request.address, request.port);
        return Result::REFUSED;
    }
};

// A single sign-on's proof in the secret's place: the provider proved who
// the user is, so only whether the name is an account that may log in is
// asked here (found, by the server or its directory; enabled; not locked;
// never the anonymous one). Its second factor is the provider's. A
// refusal guesses nothing: its event alone, nothing scored or counted.
class SignedOnStep : public LoginStep {
public:
    const char* name() const override { return "sign-on"; }
    std::optional<Result> run(LoginAttempt& attempt) override
    {
        const AccountLogin::Request& request = attempt.request;
        const DataAccount& account = attempt.outcome.account;
        const DirectoryLogin::Asked& directory = attempt.directory;
        const bool found = request.hasSystemForm && !attempt.anonymous &&
                           (directory.asked ? directory.answer == AccountDirectory::Answer::FOUND
                                            : account.getId() != -1);
        if (found && !attempt.locked && account.getStatus() == STATUS_ENABLED) return std::nullopt;
        emitFailed(request, EventRecords::LOGIN_REFUSED, attempt.party);
        return Result::REFUSED;
    }
};

// Asked once the secret proved right: a guesser's every wrong password is
// scored as on any account, and a refused protocol tells nothing a right
// password would not. Not scored: the client is told why.
class ProtocolStep : public LoginStep {
public:
    const char* name() const override { return "protocol"; }
    std::optional<Result> run(LoginAttempt& attempt) override
    {
        const AccountLogin::Request& request = attempt.request;
        if (AccountProtocols::allows(attempt.outcome.account.getLimits().protocols, request.protocol, request.tls))
            return std::nullopt;
        refuseProtocol(request, attempt.party);
        return Result::PROTOCOL_REFUSED;
    }
};

// The home's storage, found (beneath the root's descriptor, for the local
// disk) and held. One that is not a folder inside the root refuses the
// login; the password was right, so the failed-login count stays. One that
// is not there at all is made where the settings ask for it, and otherwise
// said as such: no wrong password to look for.
class HomeStep : public LoginStep {
public:
    const char* name() const override { return "home"; }
    std::optional<Result> run(LoginAttempt& attempt) override
    {
        const AccountLogin::Request& request = attempt.request;
        AccountLogin::Outcome& outcome = attempt.outcome;
        const DataAccount& account = outcome.account;
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        std::string rootDir;
        {
            DataLock::Guard guard(DataLock::get());
            rootDir = dataConfig.getRootDir();
        }
        AccountStorage::Home home = AccountStorage::open(account, rootDir, dataAccountSettings.isMakeHomeAtLogin());
        outcome.home = home.path;
        outcome.homeText = home.text;
        outcome.resolved.location = home.location;
        attempt.homeStorage = std::move(home.storage);
        // The store's fault, not the client's: refused for now, and no
        // guess is counted.
        const bool storageAway = home.found == AccountStorage::Found::AWAY || !home.reason.empty();
        if (storageAway) {
            outcome.awayText = home.found == AccountStorage::Found::AWAY ? AWAY_TEXT : UNSET_TEXT;
            orva3::type::PairList values;
            values.add("USER", account.getName());
            values.add("STORAGE", account.getLimits().storage);
            values.add("REASON", home.reason);
            if (home.found == AccountStorage::Found::AWAY) {
                addClient(values, request);
                attempt.party.record(3000740, values, "AccountLogin::logIn", __LINE__);
            } else {
                attempt.party.record(3000741, values, "AccountLogin::logIn", __LINE__);
            }
        }
        if (home.found == AccountStorage::Found::MADE) {
            orva3::type::PairList values;
            values.add("USER", account.getName());
            values.add("DIR", outcome.homeText);
            attempt.party.record(2000101, values, "AccountLogin::logIn", __LINE__);
        }
        if (storageAway) {
            emitFailed(request, "storage-away", attempt.party);
            return Result::STORAGE_AWAY;
        }
        if (home.found == AccountStorage::Found::MISSING) {
            orva3::type::PairList values;
            values.add("USER", request.user);
            values.add("DIR", outcome.homeText.empty() ? std::string("/") : outcome.homeText);
            addClient(values, request);
            attempt.party.record(3000100, values, "AccountLogin::logIn", __LINE__);
            emitFailed(request, "home-missing", attempt.party);
            return Result::HOME_MISSING;
        }
        if (attempt.homeStorage == nullptr) return refuseAsWrong(attempt);
        return std::nullopt;
    }
};

// The account's own conditions of a login whose password was right: its
// expiry date (3000064), its addresses (3000063), TLS (3000065), then its
// session limit (3000066), its seat taken.
class AccountStep : public LoginStep {
public:
    const char* name() const override { return "account"; }
    std::optional<Result> run(LoginAttempt& attempt) override
    {
        const AccountLogin::Request& request = attempt.request;
        const DataAccount& account = attempt.outcome.account;
        const AccountLimits& limits = account.getLimits();
        orva3::type::PairList values;
        values.add("USER", request.user);
        int record = 0;
        if (AccountAdmission::hasExpired(limits.expires, AccountAdmission::today())) {
            values.add("EXPIRES", limits.expires);
            record = 3000064;
        } else if (!AccountAdmission::isAllowedFrom(request.address, limits.allowFrom)) {
            record = 3000063;
        } else if (limits.requireTls && !request.tls) {
            record = 3000065;
        }
        addClient(values, request);
        if (record != 0) {
            // Told as a refused login is: the client learns nothing of why.
            attempt.party.record(record, values, "AccountLogin::admit", __LINE__);
            emitFailed(request, "not-admitted", attempt.party);
            return Result::NOT_ADMITTED;
        }
        if (!attempt.seat.take(account.getName(), limits.maxSessions, attempt.firstSession)) {
            values.add("LIMIT", number(limits.maxSessions));
            attempt.party.record(3000066, values, "AccountLogin::admit", __LINE__);
            emitFailed(request, "session-limit", attempt.party);
            return Result::SESSION_LIMIT;
        }
        return std::nullopt;
    }
};

// The pre-hooks of a login decide last, when nothing else refuses it: a
// refusal is told as a wrong password's (the client learns nothing more).
class PreHookStep : public LoginStep {
public:
    const char* name() const override { return "pre-hooks"; }
    std::optional<Result> run(LoginAttempt& attempt) override
    {
        if (!orva3::session::Events::isGated(orva3::session::EventKind::LOGIN)) return std::nullopt;
        const AccountLogin::Outcome& outcome = attempt.outcome;
        orva3::session::Event asked =
            loginEvent(orva3::session::EventKind::LOGIN, attempt.request, outcome.homeText, outcome.home);
        std::string reason;
        if (attempt.party.allows(asked, reason)) return std::nullopt;
        asked.kind = orva3::session::EventKind::REFUSED;
        asked.result = orva3::session::EventResult::REFUSED;
        asked.reason = reason;
        asked.named.clear();
        attempt.party.emit(asked);
        return Result::REFUSED;
    }
};

}  // namespace

namespace LoginSteps {

std::vector<std::unique_ptr<LoginStep>> forRequest(const AccountLogin::Request& request)
{
    std::vector<std::unique_ptr<LoginStep>> steps;
    steps.push_back(std::make_unique<AdmitStep>());
    steps.push_back(std::make_unique<IdentifyStep>());
    if (request.signedOn)
        steps.push_back(std::make_unique<SignedOnStep>());
    else
        steps.push_back(std::make_unique<ProveStep>());
    steps.push_back(std::make_unique<AmendStep>());
    steps.push_back(std::make_unique<ProtocolStep>());
    // A proof alone opens nothing and admits nothing.
    if (request.proofOnly) return steps;
    steps.push_back(std::make_unique<HomeStep>());
    steps.push_back(std::make_unique<AccountStep>());
    steps.push_back(std::make_unique<PreHookStep>());
    return steps;
}

// A login's event: the name it was for, the home it leads to (below the
// root, and on disk) when known; named is what its record shows.
orva3::session::Event loginEvent(orva3::session::EventKind kind, const AccountLogin::Request& request,
                                 const std::string& homeText, const std::string& home)
{
    orva3::session::Event event;
    event.kind = kind;
    event.request = "login";
    event.account = utf8Of(request.user);
    event.address = request.address;
    event.port = request.port;
    event.named = request.user;
    if (!home.empty()) {
        const std::string below = utf8Of(homeText);
        event.path = below.empty() || below[0] != '/' ? "/" + below : below;
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        if (!win32::toLinuxPath(home, event.diskPath)) event.diskPath.clear();
    }
    return event;
}

// The account's policy for its session, the quota's usage counted in its
// home when no other session of the account is logged in (or it was never
// counted).
orva3::session::SessionPolicy policyOf(const DataAccount& account, bool firstSession, orva3::storage::Storage& home)
{
    const AccountLimits& limits = account.getLimits();
    orva3::session::SessionPolicy policy;
    policy.denied = account.getPermission() & orva3::session::SessionPolicy::ALL_OPERATIONS;
    // The rules name folders in the records' text; the storage names them
    // in UTF-8, as placeOf answers.
    for (orva3::session::SessionPolicy::FolderRule rule : orva3::session::SessionPolicy::readRules(limits.folderRules)) {
        std::string disk;
        if (!win32::cp932::toUtf8(rule.path, disk)) continue;
        rule.path = disk;
        policy.folders.push_back(rule);
    }
    policy.downloadKiB = limits.downloadLimit;
    policy.uploadKiB = limits.uploadLimit;
    if (limits.quotaBytes > 0 || limits.quotaFiles > 0) {
        policy.usage = AccountActivity::global().usageOf(account.getName());
        policy.usage->setQuota(limits.quotaBytes, limits.quotaFiles);
        // Counted again whenever no session of the account holds it: what
        // changed in the home meanwhile (by hand, by another server) counts.
        // Another session of the account that logged in meanwhile may be
        // uploading: then the counts kept stand, not a measure that sees
        // its file in part.
        if ((firstSession && home.capabilities().recount) || !policy.usage->isCounted()) {
            const std::uint64_t mark = policy.usage->measureMark();
            orva3::session::AccountUsage::Counts counts;
            if (home.measure(counts.bytes, counts.files)) policy.usage->setMeasured(mark, counts);
        }
        // Known by its folder's key: what another account moves into it
        // counts.
        policy.usage->setHome(home.rootKey());
    }
    policy.homes = &AccountActivity::global();
    // Each mounted storage keeps its own quota, counted from what the
    // mount holds at the account's first session here.
    for (const AccountMounts::Mount& mount : AccountMounts::read(limits.mounts)) {
        orva3::session::SessionPolicy::MountUsage kept;
        if (!win32::cp932::toUtf8(mount.path, kept.path)) kept.path = mount.path;
        if (mount.quotaBytes > 0 || mount.quotaFiles > 0) {
            kept.usage = MountUsages::of(account.getName(), kept.path);
            kept.usage->setQuota(mount.quotaBytes, mount.quotaFiles);
            if (firstSession || !kept.usage->isCounted()) {
                const std::uint64_t mark = kept.usage->measureMark();
                orva3::session::AccountUsage::Counts counts;
                if (home.measureEntry(kept.path, counts.bytes, counts.files)) kept.usage->setMeasured(mark, counts);
            }
        }
        policy.mounts.push_back(std::move(kept));
    }
    return policy;
}

// The account may authenticate so: FTP asks nothing; SSH asks its methods,
// or its steps in their order.
bool methodAllowed(const DataAccount& account, const AccountLogin::Request& request)
{
    return !request.methodsAsked || SshLoginSteps::inOrder(account, request);
}

// The account holds a public key of the fingerprint.
bool holdsKey(const DataAccount& account, const std::string& fingerprint)
{
    std::vector<orva3::sftp::SshKeys::Facts> keys;
    std::string reason;
    if (fingerprint.empty() || !orva3::sftp::SshKeys::readPublicKeys(account.getLimits().sshKeys, keys, reason))
        return false;
    for (const orva3::sftp::SshKeys::Facts& key : keys)
        if (key.fingerprint == fingerprint) return true;
    return false;
}

}  // namespace LoginSteps
