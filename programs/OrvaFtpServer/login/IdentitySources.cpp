/*
 * Lists the login's sources in order and turns the external source's answers into accounts.
 * askExternal builds a user from a copy of the default account, then the groups, then the answer's
 * own fields; askAmendment changes an account whose secret is already proven. In both, groups come
 * before the other fields, because going through them replaces the whole account. Names are
 * converted to UTF-8 for the question and back for the records, and an empty result means a text
 * that cannot be converted.
 */
#include "IdentitySources.h"

#include <win32/codepage.h>

#include "../records/DataLock.h"
#include "../records/StorageChoice.h"
#include "../services/EffectiveAccount.h"
#include "../services/ProgramGlobals.h"
#include "ExternalIdentity.h"

namespace {

constexpr int STATUS_DISABLED = 0;

// A copy, so that the caller works with one state of the settings throughout and does not hold the
// lock while a slow source is asked.
DataLdap settingsNow()
{
    DataLock::Guard guard(DataLock::get());
    return dataLdap;
}

std::string utf8Of(const std::string& text)
{
    std::string out;
    return win32::cp932::toUtf8(text, out) ? out : std::string();
}

// Gives "" where the text would not survive the way back; askExternal treats such a name as not
// found.
std::string systemOf(const std::string& utf8)
{
    std::string out;
    return win32::cp932::fromUtf8Reversible(utf8, out) ? out : std::string();
}

// The answer's home, rights, quota and protocols in place of the
// account's own.
void applyAnswer(const ExternalIdentity::Answer& answer, DataAccount& account)
{
    AccountLimits& limits = account.limits();
    // One of store and folder is set here, as the reader refuses an ordinary "allow" without a
    // home. The folder case must clear storage, or the default account's object store would stay
    // in the copy.
    if (answer.store.empty()) {
        account.setUserDir(systemOf(answer.folder));
        limits.storage.clear();
    } else {
        limits.storage = StorageChoice::objectText({answer.store, answer.prefix});
    }
    if (answer.hasDenied) account.setPermission(answer.denied);
    if (answer.hasQuota) {
        limits.quotaBytes = answer.quotaBytes;
        limits.quotaFiles = answer.quotaFiles;
    }
    if (answer.hasProtocols) limits.protocols = answer.protocols;
    if (answer.disabled) account.setStatus(STATUS_DISABLED);
    // The source proves the key; the copy's keys are not the user's.
    limits.sshKeys.clear();
}

// An amendment's fields in place of the account's own; its keys stay (the
// server proved the key against them).
void applyAmendment(const ExternalIdentity::Answer& answer, DataAccount& account, std::string& fields)
{
    AccountLimits& limits = account.limits();
    // Collects the record's text: "home" and then "quota" give "home,quota", added after "groups"
    // if the caller put that there.
    const auto changed = [&fields](const char* field) { fields += (fields.empty() ? "" : ",") + std::string(field); };
    // With neither folder nor store given the account keeps its home, unlike in applyAnswer, where
    // an answer has one.
    if (!answer.folder.empty()) {
        account.setUserDir(systemOf(answer.folder));
        limits.storage.clear();
        changed("home");
    } else if (!answer.store.empty()) {
        limits.storage = StorageChoice::objectText({answer.store, answer.prefix});
        changed("home");
    }
    if (answer.hasDenied) {
        account.setPermission(answer.denied);
        changed("deny");
    }
    if (answer.hasQuota) {
        limits.quotaBytes = answer.quotaBytes;
        limits.quotaFiles = answer.quotaFiles;
        changed("quota");
    }
    if (answer.hasProtocols) {
        limits.protocols = answer.protocols;
        changed("protocols");
    }
    if (answer.disabled) {
        account.setStatus(STATUS_DISABLED);
        changed("disabled");
    }
}

}  // namespace

namespace IdentitySources {

std::vector<std::string> order()
{
    const DataLdap settings = settingsNow();
    std::vector<std::string> sources;
    for (const std::string& source : settings.getSources()) {
        // A name that is neither source counts as not set up and is left out.
        const bool set = source == LdapSettings::SOURCE_LDAP ? settings.isEnabled()
                         : source == LdapSettings::SOURCE_EXTERNAL ? ExternalIdentity::isSet(settings)
                                                                    : false;
        // A source listed twice keeps its first place: "ldap", "external", "ldap" gives "ldap",
        // "external".
        if (set && std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
    }
    return sources;
}

// The account is written at the end, for a FOUND with a default account; on the earlier returns it
// stays as the caller gave it.
DirectoryLogin::Asked askExternal(const AccountLogin::Request& request, DataAccount& account)
{
    DirectoryLogin::Asked asked;
    const DataLdap settings = settingsNow();
    // asked stays false here, which tells the caller that the source had no say, unlike a
    // NOT_FOUND with asked true.
    if (!ExternalIdentity::isSet(settings) || request.user.empty() || request.byShare || request.signedOn) return asked;
    asked.asked = true;
    asked.external = true;
    ExternalIdentity::Question question;
    question.user = utf8Of(request.user);
    question.fingerprint = request.keyFingerprint;
    if (question.fingerprint.empty()) question.password = utf8Of(request.password);
    question.protocol = AccountProtocols::nameOf(request.protocol, request.tls);
    question.address = request.address;
    question.port = request.port;
    // The request's name was not empty above, so this is one that has no UTF-8 form: the source is
    // not troubled with it.
    if (question.user.empty()) {
        asked.answer = AccountDirectory::Answer::NOT_FOUND;
        return asked;
    }
    const ExternalIdentity::Answer answer = ExternalIdentity::ask(settings, question);
    asked.answer = answer.answer;
    asked.reason = answer.reason;
    // These two verdicts bring no user, so there is no name to pass on; a WRONG_SECRET goes on to
    // get one.
    if (answer.answer == AccountDirectory::Answer::UNAVAILABLE || answer.answer == AccountDirectory::Answer::NOT_FOUND)
        return asked;
    asked.name = systemOf(answer.name);
    // A local account's name is that account's alone: never an external
    // user's, whatever the source says.
    if (asked.name.empty() || dataAccountList.findByName(asked.name).getId() != -1) {
        asked.answer = AccountDirectory::Answer::NOT_FOUND;
        asked.name.clear();
        return asked;
    }
    // A WRONG_SECRET leaves with its name set, so that the failed attempt can be counted to that
    // user.
    if (answer.answer != AccountDirectory::Answer::FOUND) return asked;
    asked.groups = answer.groups;
    asked.defaultAccount = settings.getExternalDefaultAccount();
    DataAccount model;
    {
        DataLock::Guard guard(DataLock::get());
        if (!asked.defaultAccount.empty()) model = dataAccountList.findByName(asked.defaultAccount);
    }
    // An id of -1 stands for no such account, whether the setting is empty or names one that is
    // gone.
    if (model.getId() == -1) {
        asked.noDefaultAccount = true;
        return asked;
    }
    model.setName(asked.name);
    // The account groups the answer's groups name set what the default
    // account leaves; the answer's own fields set the rest.
    account = DirectoryLogin::throughGroups(model, asked.groups);
    applyAnswer(answer, account);
    return asked;
}

// Lets a caller find out beforehand; askAmendment tests the same again on its own copy, as the
// settings may change between the calls.
bool amends()
{
    const DataLdap settings = settingsNow();
    return settings.isExternalAmend() && ExternalIdentity::isSet(settings);
}

// Every way out before the answer is read leaves NOT_FOUND, which means no change. The account
// itself is touched for a FOUND alone.
Amendment askAmendment(const AccountLogin::Request& request, const std::string& kind, const DataAccount& unresolved,
                       DataAccount& account)
{
    Amendment amendment;
    const DataLdap settings = settingsNow();
    if (!settings.isExternalAmend() || !ExternalIdentity::isSet(settings)) return amendment;
    ExternalIdentity::Question question;
    // The account's one name, whatever spelling the client gave.
    question.user = utf8Of(account.getName());
    question.fingerprint = request.keyFingerprint;
    question.protocol = AccountProtocols::nameOf(request.protocol, request.tls);
    question.address = request.address;
    question.port = request.port;
    question.amend = kind;
    if (question.user.empty()) return amendment;
    const ExternalIdentity::Answer answer = ExternalIdentity::ask(settings, question);
    amendment.answer = answer.answer;
    amendment.reason = answer.reason;
    if (answer.answer != AccountDirectory::Answer::FOUND) return amendment;
    if (!answer.groups.empty()) {
        // Made again from the account before its groups: the answer's
        // groups in place of its own (a directory user's, of the
        // directory's; the default account's own still follow).
        amendment.hasGroups = true;
        amendment.groups = answer.groups;
        // A directory user goes back through the directory's way of matching groups, a local
        // account through its own, both from unresolved, so that nothing the former groups gave is
        // left over.
        if (kind == "directory") {
            account = DirectoryLogin::throughGroups(unresolved, answer.groups);
        } else {
            std::string names;
            for (const std::string& group : answer.groups) names += (names.empty() ? "" : ",") + systemOf(group);
            account = EffectiveAccount::through(unresolved, answer.groups).account;
            // Set after the line above, which replaces the whole account and would undo it.
            account.setGroups(names);
        }
        amendment.fields = "groups";
    }
    // Last, so that the answer's own home, rights, quota and protocols win over what its groups
    // gave.
    applyAmendment(answer, account, amendment.fields);
    amendment.disabled = answer.disabled;
    return amendment;
}

}  // namespace IdentitySources
