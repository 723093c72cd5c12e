#include "AccountLogin.h"

#include <openssl/crypto.h>

#include <win32/codepage.h>
#include <win32/names.h>
#include <win32/path.h>

#include <vector>

#include "../services/AccountActivity.h"
#include "../services/AccountAdmission.h"
#include "../services/EffectiveAccount.h"
#include "../services/ProgramGlobals.h"
#include "../defender/Defender.h"
#include "../records/AccountPassword.h"
#include "../records/DataLock.h"
#include "../storage/AccountStorage.h"
#include "AccountSecondFactor.h"
#include "DirectoryLogin.h"
#include "LocalAccountDirectory.h"
#include "orva3/UtilityString.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/sftp/SshKeys.h"

namespace {

const char* const USER_PLACEHOLDER = "${user}";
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

// A login's event: the name it was for, the home it leads to (below the
// root, and on disk) when known; named is what its record shows.
orva3::session::Event loginEvent(orva3::session::EventKind kind, const AccountLogin::Request& request,
                                 const std::string& homeText = {}, const std::string& home = {})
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

// A login that failed, for a reason a script tests.
void emitFailed(const AccountLogin::Request& request, const char* reason, LoginParty& party)
{
    orva3::session::Event event = loginEvent(orva3::session::EventKind::LOGIN_FAILED, request);
    event.result = orva3::session::EventResult::FAILED;
    event.reason = reason;
    party.emit(event);
}

// The account's own conditions of a login whose password was right: its
// expiry date (3000064), its addresses (3000063), TLS (3000065), then its
// session limit (3000066). The result, ACCEPTED with the seat taken.
AccountLogin::Result admit(const DataAccount& account, const AccountLogin::Request& request, AccountSeat& seat,
                           LoginParty& party, bool& first)
{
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
        party.record(record, values, "AccountLogin::admit", __LINE__);
        return AccountLogin::Result::NOT_ADMITTED;
    }
    if (!seat.take(account.getName(), limits.maxSessions, first)) {
        values.add("LIMIT", number(limits.maxSessions));
        party.record(3000066, values, "AccountLogin::admit", __LINE__);
        return AccountLogin::Result::SESSION_LIMIT;
    }
    return AccountLogin::Result::ACCEPTED;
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
    return policy;
}

// The account may authenticate so: FTP asks nothing; SSH asks its methods.
bool methodAllowed(const DataAccount& account, const AccountLogin::Request& request)
{
    if (!request.methodsAsked) return true;
    const std::string& methods = account.getLimits().sshMethods;
    return methods.find(request.keyFingerprint.empty() ? "password" : "publickey") != std::string::npos;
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

// The credential the request brings is the account's: its key, or its
// password (through the verified-password cache of the server's own
// accounts; a directory user's was proven by the directory).
bool credentialHolds(const DataAccount& account, const AccountLogin::Request& request, const std::string& password,
                     const DirectoryLogin::Asked& directory)
{
    if (!request.keyFingerprint.empty()) return holdsKey(account, request.keyFingerprint);
    if (directory.asked) return directory.answer == AccountDirectory::Answer::FOUND;
    if (request.byShare) return true;
    AccountDirectory::Identity identity;
    return LocalAccountDirectory().verify(request.user, password, identity) == AccountDirectory::Answer::FOUND;
}

// Whether the request's second factor holds, for an account whose first
// one was right: no code asked, or its code right and not taken before.
// codeNeeded: none given yet where it is given apart (SSH asks for it
// then).
bool secondFactorHolds(const DataAccount& account, const AccountLogin::Request& request, const std::string& code,
                       bool& codeNeeded)
{
    codeNeeded = false;
    if (!AccountSecondFactor::isAsked(account)) return true;
    if (!request.codeInPassword && !request.code) {
        codeNeeded = true;
        return false;
    }
    return AccountSecondFactor::takes(account, code, std::time(nullptr));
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

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

}  // namespace

bool AccountLogin::wouldTakeKey(const std::string& user, const std::string& fingerprint)
{
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    DataAccount account = EffectiveAccount::of(dataAccountList.findByName(user));
    // A directory user's keys are the directory's.
    if (account.getId() == -1 && anonymousUserName != orva3::UtilityString::toLower(user) &&
        !Defender::global().isAccountLocked(user)) {
        const DirectoryLogin::Asked directory = DirectoryLogin::ask(user, std::string(), true, account);
        if (directory.answer != AccountDirectory::Answer::FOUND || directory.noDefaultAccount ||
            Defender::global().isAccountLocked(directory.name))
            return false;
    }
    Request asked;
    asked.keyFingerprint = fingerprint;
    asked.methodsAsked = true;
    return account.getId() != -1 && account.getStatus() == STATUS_ENABLED && methodAllowed(account, asked) &&
           holdsKey(account, fingerprint);
}

AccountLogin::Outcome AccountLogin::logIn(const Request& request, AccountSeat& seat, LoginParty& party)
{
    Outcome outcome;
    // A session that was open when its address was banned guesses no more.
    if (!Defender::global().admit(request.address)) {
        outcome.result = Result::BANNED;
        return outcome;
    }
    const bool anonymous = orva3::UtilityString::toLower(request.user) == anonymousUserName;
    bool accepted = false;
    bool homeMissing = false;
    bool storageAway = false;
    bool locked = false;
    bool codeNeeded = false;
    // What the directory answered of a name none of the server's accounts
    // holds, and whether it was a wrong password (counted towards the
    // name's lock as a local account's is).
    DirectoryLogin::Asked directory;
    bool directoryWrong = false;
    bool protocolRefused = false;
    // The home's files, the outcome's once the login is accepted.
    std::unique_ptr<orva3::storage::Storage> homeStorage;
    {
        // Accounts, settings and the home's checks are the system's texts.
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        // The hash is slow on purpose: checked on a copy, outside the lock, so
        // that other logins and the settings window never wait for it.
        outcome.account = EffectiveAccount::of(dataAccountList.findByName(request.user));
        const DataAccount& account = outcome.account;
        // A name none of the server's accounts holds may be a directory
        // user's: the server's own come first.
        const bool local = account.getId() != -1;
        const bool directoryUser = !local && !anonymous && request.hasSystemForm && DirectoryLogin::isSet();
        // A locked account refuses the right password like a wrong one: a
        // guesser learns nothing from the lock (and the directory is not
        // asked: its own lockout counts no more of the guesses).
        locked = (local || directoryUser) &&
                 Defender::global().isAccountLocked(local ? account.getName() : request.user);
        if (directoryUser && !locked) {
            // A link's use asks only that the directory finds the user now,
            // as a key's login does: the user's password is not the link's.
            directory = DirectoryLogin::ask(request.user, request.password,
                                            !request.keyFingerprint.empty() || request.byShare, outcome.account);
            if (directory.answer == AccountDirectory::Answer::UNAVAILABLE) {
                seat.leave();
                directoryUnavailable(request, directory.reason, party);
                outcome.result = Result::UNAVAILABLE;
                return outcome;
            }
            directoryWrong = directory.answer == AccountDirectory::Answer::WRONG_SECRET;
            // Every spelling is the one account the directory holds: its
            // lock too, though the directory had to be asked to know it.
            if (!directory.name.empty() && directory.name != request.user &&
                Defender::global().isAccountLocked(directory.name))
                locked = true;
            if (directory.noDefaultAccount) {
                seat.leave();
                noDefaultAccount(request, directory.defaultAccount, party);
                outcome.result = Result::NOT_ADMITTED;
                return outcome;
            }
            // A directory group maps to the account group of its name: the
            // user's directory groups first, then the default account's.
            if (directory.answer == AccountDirectory::Answer::FOUND)
                outcome.account = DirectoryLogin::throughGroups(outcome.account, directory.groups);
        }
        const bool checked = request.hasSystemForm && !locked && account.getStatus() == STATUS_ENABLED &&
                             (!anonymous || request.keyFingerprint.empty()) && methodAllowed(account, request);
        // A password that brings the code: told apart only for an account
        // of the server's own that asks for one, whose password is the
        // rest. A directory user's secret is the directory's alone.
        std::string password = request.password;
        std::string code = request.code.value_or(std::string());
        if (request.codeInPassword && !directory.asked && AccountSecondFactor::isAsked(account))
            AccountSecondFactor::split(request.password, password, code);
        accepted = checked && credentialHolds(account, request, password, directory);
        // Asked only once the first factor is right; a wrong code counts as
        // a wrong password, and the client learns no more than that.
        if (accepted && !directory.asked && !request.byShare && !request.factorProven && !request.proofOnly)
            accepted = secondFactorHolds(account, request, code, codeNeeded);
        // Asked once the password (and its code) proved right: a guesser's every wrong
        // password is scored as on any account, and a refused protocol
        // tells nothing a right password would not.
        if (accepted && !AccountProtocols::allows(account.getLimits().protocols, request.protocol, request.tls)) {
            accepted = false;
            protocolRefused = true;
        }
        // A password checked against no account's hash costs a check all
        // the same: a wrong name takes as long as a wrong password.
        if (!checked && request.keyFingerprint.empty() && !request.byShare)
            static_cast<void>(AccountPassword::checkDecoy(request.password));
        std::string rootDir;
        {
            DataLock::Guard guard(DataLock::get());
            if (accepted) {
                rootDir = dataConfig.getRootDir();
            } else if (!codeNeeded && !protocolRefused && !request.byShare) {
                dataAccountList.incrementFailCount(anonymous ? anonymousUserName : request.user);
            }
        }
        // An account in the old stored form gets the current one now.
        if (accepted && !anonymous && request.keyFingerprint.empty() && !directory.asked &&
            !request.byShare)
            dataAccountList.rewriteOldPassword(request.user, password);
        OPENSSL_cleanse(password.data(), password.size());
        OPENSSL_cleanse(code.data(), code.size());

        if (accepted && !request.proofOnly) {
            // The home's storage, found (beneath the root's descriptor, for
            // the local disk) and held. One that is not a folder inside the
            // root refuses the login; the password was right, so the
            // failed-login count stays. One that is not there at all is made
            // where the settings ask for it, and otherwise said as such: no
            // wrong password to look for.
            AccountStorage::Home home =
                AccountStorage::open(account, rootDir, dataAccountSettings.isMakeHomeAtLogin());
            outcome.home = home.path;
            outcome.homeText = home.text;
            outcome.location = home.location;
            homeStorage = std::move(home.storage);
            accepted = homeStorage != nullptr;
            homeMissing = home.found == AccountStorage::Found::MISSING;
            // The store's fault, not the client's: refused for now, and no
            // guess is counted.
            storageAway = home.found == AccountStorage::Found::AWAY || !home.reason.empty();
            if (storageAway) {
                outcome.awayText = home.found == AccountStorage::Found::AWAY ? AWAY_TEXT : UNSET_TEXT;
                orva3::type::PairList values;
                values.add("USER", account.getName());
                values.add("STORAGE", account.getLimits().storage);
                values.add("REASON", home.reason);
                if (home.found == AccountStorage::Found::AWAY) {
                    addClient(values, request);
                    party.record(3000740, values, "AccountLogin::logIn", __LINE__);
                } else {
                    party.record(3000741, values, "AccountLogin::logIn", __LINE__);
                }
            }
            if (home.found == AccountStorage::Found::MADE) {
                orva3::type::PairList values;
                values.add("USER", account.getName());
                values.add("DIR", outcome.homeText);
                party.record(2000101, values, "AccountLogin::logIn", __LINE__);
            }
        }
    }
    if (codeNeeded) {
        // Nothing failed yet: the same login goes on with its code.
        seat.leave();
        outcome.result = Result::CODE_NEEDED;
        return outcome;
    }
    if (protocolRefused) {
        seat.leave();
        refuseProtocol(request, party);
        outcome.result = Result::PROTOCOL_REFUSED;
        return outcome;
    }
    if (storageAway) {
        seat.leave();
        emitFailed(request, "storage-away", party);
        outcome.result = Result::STORAGE_AWAY;
        return outcome;
    }
    if (homeMissing) {
        seat.leave();
        orva3::type::PairList values;
        values.add("USER", request.user);
        values.add("DIR", outcome.homeText.empty() ? std::string("/") : outcome.homeText);
        addClient(values, request);
        party.record(3000100, values, "AccountLogin::logIn", __LINE__);
        emitFailed(request, "home-missing", party);
        outcome.result = Result::HOME_MISSING;
        return outcome;
    }
    if (!accepted) {
        seat.leave();
        // Its record (3000002) names the address, for a log watcher.
        emitFailed(request, EventRecords::LOGIN_REFUSED, party);
        if (request.byShare) {
            outcome.result = Result::REFUSED;
            return outcome;
        }
        party.offend(Offence::FAILED_LOGIN);
        if (directoryWrong)
            Defender::global().accountFailed(directory.name.empty() ? request.user : directory.name,
                                             request.address, request.port);
        else if (outcome.account.getId() != -1 && !locked)
            Defender::global().accountFailed(outcome.account.getName(), request.address, request.port);
        outcome.result = Result::REFUSED;
        return outcome;
    }
    if (request.proofOnly) {
        outcome.fromDirectory = directory.asked;
        // The account's count, by its own name: every spelling is one account.
        dataAccountList.resetFailCount(outcome.account.getName());
        outcome.result = Result::ACCEPTED;
        return outcome;
    }

    bool firstSession = false;
    outcome.result = admit(outcome.account, request, seat, party, firstSession);
    if (outcome.result != Result::ACCEPTED) {
        emitFailed(request, outcome.result == Result::SESSION_LIMIT ? "session-limit" : "not-admitted", party);
        seat.leave();
        return outcome;
    }
    // The pre-hooks of a login decide last, when nothing else refuses it.
    if (orva3::session::Events::isGated(orva3::session::EventKind::LOGIN)) {
        orva3::session::Event asked =
            loginEvent(orva3::session::EventKind::LOGIN, request, outcome.homeText, outcome.home);
        std::string reason;
        if (!party.allows(asked, reason)) {
            seat.leave();
            asked.kind = orva3::session::EventKind::REFUSED;
            asked.result = orva3::session::EventResult::REFUSED;
            asked.reason = reason;
            asked.named.clear();
            party.emit(asked);
            outcome.result = Result::REFUSED;
            return outcome;
        }
    }

    outcome.storage = std::move(homeStorage);
    outcome.expiry = AccountAdmission::expiryMoment(outcome.account.getLimits().expires);
    {
        // The home's names are counted as the disk holds them.
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        outcome.policy = policyOf(outcome.account, firstSession, *outcome.storage);
    }
    if (directory.asked) {
        // Who the directory says the user is: its groups, for the records.
        outcome.fromDirectory = true;
        outcome.directoryGroups = directory.groups;
        orva3::type::PairList values;
        values.add("USER", outcome.account.getName());
        values.add("GROUPS", orva3::convert::CodecShownText::fromUtf8(joined(directory.groups)));
        addClient(values, request);
        party.record(2000760, values, "AccountLogin::logIn", __LINE__);
    }
    // The session's records count towards its account from now on.
    outcome.scope = RecordBound::global().ofAccount(outcome.account.getName());
    // A directory user is shown by the directory's name, whatever spelling
    // the client gave.
    outcome.shownUser = directory.asked ? outcome.account.getName() : request.user;
    if (anonymous) {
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
    return policyOf(account, false, home);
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
