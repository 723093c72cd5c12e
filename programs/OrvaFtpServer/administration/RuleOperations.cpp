/*
 * Adds, changes, moves, removes and replaces the rules of an installation. The operations run
 * inside adminAttempt, which turns a refusal into the outcome returned. Edits of one rule go
 * through editRules, which tries the edit on a scratch copy before it begins the real one; add
 * does its checks beforehand in the same way. After beginEdit the rules are read again, since they
 * may have changed, then written with versions from RecordVersions::failures, told and closed with
 * finishEdit. A new operation must keep that order.
 */
#include "RuleOperations.h"

#include <climits>

#include "../records/DataFailureList.h"
#include "../records/FailureFields.h"
#include "AdminWords.h"
#include "EntryChecks.h"
#include "RecordMerge.h"
#include "RecordVersions.h"

// Keys are compared as stored in options, without the leading dashes.
bool RuleEdit::given(const std::string& key) const
{
    for (const auto& [option, word] : options)
        if (option == key) return true;
    return false;
}

namespace RuleOperations {

namespace {

// Marked noreturn so that functions such as kindOf may end in a refusal without returning a value.
[[noreturn]] void refuseInput(const std::string& message, const std::string& field = {})
{
    refuseAdmin(AdminRefusal::INPUT, message, field);
}

// The position of the name in kinds() is the request type stored in the rule: "upload" gives 3.
// Reordering the names would change what stored rules mean.
int kindOf(const std::string& name)
{
    for (std::size_t kind = 0; kind < kinds().size(); ++kind)
        if (name == kinds()[kind]) return static_cast<int>(kind);
    refuseInput("the kind must be one of connect, login, download, upload, delete, rename, logout, other: " + name,
                "kind");
}

int idOf(const std::string& word)
{
    return AdminWords::toNumber(word, 1, INT_MAX, "the rule id", "id");
}

// The options of the fields that carry one, the last word of each.
void applyOptions(const RuleEdit& edit, DataFailure& rule)
{
    // All keys are checked before a field is set, so an unknown option leaves the rule's fields as
    // they were.
    for (const auto& [key, word] : edit.options)
        if (RecordFields::byOption(FailureFields::all(), "--" + key) == nullptr)
            refuseInput("unknown option --" + key, key);
    for (const RecordField<DataFailure>& field : FailureFields::all()) {
        if (field.row.adminKey == nullptr) continue;
        // Skips the two dashes of the table's key, as the edit's keys come without them.
        const std::string key = field.row.adminKey + 2;
        const std::string* last = nullptr;
        for (const auto& [option, word] : edit.options)
            if (option == key) last = &word;
        // The word is parsed as an administrator types it, then turned into the form the file
        // uses, which is what the field's setter takes.
        if (last != nullptr) field.set(rule, SettingRows::toFile(field.row, AdminWords::parseValue(field.row, *last, key)));
    }
}

// The rule as the edit says it, over what it was: name, kind, fields, the
// reply, on or off; then what must hold between them.
void applyEdit(const RuleEdit& edit, DataFailure& rule, bool adding)
{
    if (edit.name) {
        const std::string name = AdminWords::toRecordText(*edit.name, "the rule name", "name");
        if (name.empty()) refuseInput("the rule name is empty", "name");
        rule.setName(name);
    }
    // Compared before the next line overwrites the type; afterwards the kind would always look
    // unchanged.
    const bool kindChanged = edit.kind && kindOf(*edit.kind) != rule.getRequestType();
    if (edit.kind) rule.setRequestType(kindOf(*edit.kind));
    if (edit.enabled) rule.setEnable(*edit.enabled);
    applyOptions(edit, rule);
    const bool hasCode = edit.given("code");
    // An added rule needs exactly one of the two, so both or neither is refused. A change may give
    // neither, which leaves the reply as it was, but not both.
    if (adding ? hasCode == edit.noReply : hasCode && edit.noReply)
        refuseInput("give --code or --no-reply" + (edit.usage.empty() ? std::string() : ": " + edit.usage), "code");
    if (hasCode) rule.setResponseType(DataFailure::RESPONSE_REPLY);
    if (edit.noReply) rule.setResponseType(DataFailure::RESPONSE_NONE);
    // Looks at the rule as it now stands, not only at the words given, so a change that leaves a
    // replying rule with a stored code that does not pass is refused too.
    if (rule.getResponseType() == DataFailure::RESPONSE_REPLY && !FailureFields::code().row.check(
                                                                      std::to_string(rule.getCode())))
        refuseInput("give --code or --no-reply", "code");
    const bool other = rule.getRequestType() == DataFailure::REQUEST_OTHER;
    // A rule that stops being of the kind other leaves its command behind.
    if (!adding && kindChanged && !other && !edit.given("method")) rule.setMethod("");
    // When adding, the words given are judged: a method must come with the kind other and with no
    // other kind. On a change the resulting rule is judged, so a rule already of the kind other
    // may keep its method without naming it again.
    if (adding ? edit.given("method") != other : rule.getMethod().empty() == other)
        refuseInput(other ? "the kind other needs --method WORD (the command it answers)"
                          : "--method belongs to the kind other",
                    "method");
}

// The rule (in the list or not) put at the position (1: first), the others
// keeping their order.
void placeAt(DataFailureList& rules, const DataFailure& rule, const std::string& positionWord)
{
    // The rule is taken out first, so the position counts among the others: moving 4 to position 2
    // in 1,2,3,4 leaves 1,2,3 and gives 1,4,2,3. The highest position is one past the others,
    // which puts the rule last.
    std::vector<DataFailure> order;
    for (const DataFailure& each : rules.getList())
        if (each.getId() != rule.getId()) order.push_back(each);
    const int position = AdminWords::toNumber(positionWord, 1, static_cast<int>(order.size()) + 1,
                                              "the rule's position", "position");
    order.insert(order.begin() + (position - 1), rule);
    DataFailureList placed;
    for (const DataFailure& each : order) placed.append(each);
    // The rebuilt list takes over the old maximum id, so a later add goes on counting from there.
    placed.setMaxId(rules.getMaxId());
    rules = placed;
}

// A rule that must be there: refused as bad input when it is not, also
// while a server with its window holds the folder.
DataFailure existing(const DataFailureList& rules, int id)
{
    // findById answers with a record of another id when there is none, so the id has to be
    // compared.
    DataFailure rule = rules.findById(id);
    if (rule.getId() != id) refuseAdmin(AdminRefusal::UNKNOWN, "no rule " + std::to_string(id), "id");
    return rule;
}

// An edit of one rule: looked for before the edit begins, then made under
// the lock on the rules as they are then, where the version its editor read
// is held against the rule's. The rule named moves a version on, changed
// or not (a move too); the others keep theirs.
template <typename Edit>
void editRules(AdminInstallation& installation, int id, const std::optional<int>& expected, Edit edit)
{
    {
        // A trial on copies that are thrown away: bad words or an unknown id are refused before
        // beginEdit. The edit passed in therefore runs twice and must change nothing but its two
        // arguments.
        DataFailureList current = installation.readFailures();
        DataFailure rule = existing(current, id);
        edit(current, rule);
    }
    installation.beginEdit();
    const DataFailureList before = installation.readFailures();
    DataFailureList rules = before;
    DataFailure rule = existing(rules, id);
    // Checked on the rules read after beginEdit, so a change made between the trial and now is
    // noticed.
    RecordVersions::require(rule, expected, "rule", std::to_string(id));
    const int version = rule.getVersion();
    // The new version goes into both the rule and the list, because an edit may put either one in
    // place. From version 4 the rule is written at 5, and RecordVersions::failures keeps that 5
    // instead of adding one more.
    rule.setVersion(RecordVersions::next(version));
    rules.update(id, rule);
    edit(rules, rule);
    installation.writeFailures(RecordVersions::failures(before, rules));
}

}  // namespace

const std::vector<std::string>& kinds()
{
    static const std::vector<std::string> names = {"connect", "login",  "download", "upload",
                                                   "delete",  "rename", "logout",   "other"};
    return names;
}

// A type outside the names gives "?" instead of reading past the list. The pointer stays valid, as
// the names are static.
const char* kindName(int kind)
{
    return kind >= 0 && kind < static_cast<int>(kinds().size()) ? kinds()[static_cast<std::size_t>(kind)].c_str()
                                                                 : "?";
}

namespace {

// The rule an add makes of its words.
DataFailure addedRule(const RuleEdit& edit)
{
    if (!edit.name) refuseInput("the rule name is empty", "name");
    if (!edit.kind) refuseInput("the kind must be one of connect, login, download, upload, delete, rename, logout, "
                                "other: ",
                                "kind");
    DataFailure rule;
    rule.setEnable(true);
    applyEdit(edit, rule, true);
    return rule;
}

}  // namespace

// Needs no installation, so the position is not checked here: its range depends on the rules in
// the list.
AdminOutcome checkAdd(const RuleEdit& edit)
{
    return adminAttempt([&] { addedRule(edit); });
}

AdminOutcome add(AdminInstallation& installation, const RuleEdit& edit, int& id)
{
    return adminAttempt([&] {
        DataFailure rule = addedRule(edit);
        // Tries the position on a copy so that one out of range is refused before the edit begins.
        // It is placed again below, as the list may have grown or shrunk by then.
        if (edit.position) {
            DataFailureList current = installation.readFailures();
            placeAt(current, rule, *edit.position);
        }
        installation.beginEdit();
        const DataFailureList before = installation.readFailures();
        DataFailureList rules = before;
        // add must come before placeAt: it gives the rule its id, by which placeAt finds the copy
        // just added and moves it instead of putting in a second one.
        if (rules.add(rule) != 1) refuseAdmin(AdminRefusal::FAILED, "no rule id is left");
        id = rule.getId();
        if (edit.position) placeAt(rules, rule, *edit.position);
        installation.writeFailures(RecordVersions::failures(before, rules));
        installation.tell("rule " + std::to_string(id) + " added");
        installation.finishEdit();
    });
}

AdminOutcome change(AdminInstallation& installation, const std::string& idWord, const RuleEdit& edit)
{
    return adminAttempt([&] {
        const int id = idOf(idWord);
        // The options hold the code and the method as well, so these five cover every field an
        // edit can set; the position is looked at apart because it decides what is told.
        const bool fields = edit.name || edit.kind || edit.enabled || edit.noReply || !edit.options.empty();
        if (!fields && !edit.position) refuseInput("a change of a rule needs something to change");
        editRules(installation, id, edit.version, [&](DataFailureList& rules, DataFailure& rule) {
            applyEdit(edit, rule, false);
            // placeAt puts in the rule it is handed, so it must get the edited one. Without a
            // position this update alone carries the change into the list.
            rules.update(id, rule);
            if (edit.position) placeAt(rules, rule, *edit.position);
        });
        // A change of both fields and position is told as changed; "moved" is for a position
        // alone.
        installation.tell(fields || !edit.position ? "rule " + std::to_string(id) + " changed"
                                                   : "rule " + std::to_string(id) + " moved to " + *edit.position);
        installation.finishEdit();
    });
}

// Runs as a change with nothing but a position, so applyEdit's checks on the finished rule hold
// for a move too.
AdminOutcome move(AdminInstallation& installation, const std::string& id, const std::string& position,
                  const std::optional<int>& expected)
{
    RuleEdit edit;
    edit.position = position;
    edit.version = expected;
    return change(installation, id, edit);
}

AdminOutcome setEnabled(AdminInstallation& installation, const std::string& idWord, bool enabled,
                        const std::optional<int>& expected)
{
    return adminAttempt([&] {
        const int id = idOf(idWord);
        // Sets the switch without applyEdit, so a rule whose code or method would be refused there
        // can still be turned on or off.
        editRules(installation, id, expected, [&](DataFailureList& rules, DataFailure& rule) {
            rule.setEnable(enabled);
            rules.update(id, rule);
        });
        installation.tell("rule " + std::to_string(id) + (enabled ? " enabled" : " disabled"));
        installation.finishEdit();
    });
}

AdminOutcome remove(AdminInstallation& installation, const std::string& idWord, const std::optional<int>& expected)
{
    return adminAttempt([&] {
        const int id = idOf(idWord);
        // The version is still held against expected before the rule goes; the version editRules
        // moved on disappears with it.
        editRules(installation, id, expected, [id](DataFailureList& rules, DataFailure&) { rules.remove(id); });
        installation.tell("rule " + std::to_string(id) + " removed");
        installation.finishEdit();
    });
}

AdminOutcome replace(AdminInstallation& installation, const DataFailureList& given, const DataFailureList* base)
{
    return adminAttempt([&] {
        // The edit begins before the rules are read, since the merge must be made with the list as
        // it stands when written.
        installation.beginEdit();
        const DataFailureList current = installation.readFailures();
        // With a base, changes made by others since then are merged in and mine wins; no conflict
        // list is passed, so the caller does not learn of conflicts. Without a base the given list
        // replaces the whole one, and rules missing from it are removed.
        const DataFailureList edited =
            base != nullptr ? RecordMerge::failures(*base, given, current, RecordMerge::Winner::MINE) : given;
        const RecordField<DataFailure>& code = FailureFields::code();
        std::vector<std::string> told;
        std::vector<int> kept;
        for (const DataFailure& rule : edited.getList()) {
            const DataFailure old = current.findById(rule.getId());
            const bool added = old.getId() != rule.getId();
            // The code's element is passed to be left out here, because whether it matters depends
            // on the reply type, handled next.
            EntryChecks::changedFields(FailureFields::all(), rule, added ? nullptr : &old, code.row.element);
            // A rule that answers with no reply keeps whatever code it had.
            const bool replies = rule.getResponseType() == DataFailure::RESPONSE_REPLY;
            // The code is looked at alone, and only for a replying rule that is new, has just
            // begun to reply or has another code. An old rule with an unchanged code passes even
            // if that code is unusual.
            if (replies && (added || old.getResponseType() != rule.getResponseType() || old.getCode() != rule.getCode()))
                EntryChecks::changedFields<DataFailure>({&code, 1}, rule, nullptr);
            const std::string id = std::to_string(rule.getId());
            if (added) {
                told.push_back("rule " + id + " added");
                continue;
            }
            kept.push_back(rule.getId());
            bool changed = false;
            for (const RecordField<DataFailure>& field : FailureFields::all())
                changed = changed || field.get(rule) != field.get(old);
            if (changed) told.push_back("rule " + id + " changed");
        }
        // order and kept hold the same ids, those in both lists, in the old and the new order.
        // From 1,2,3 to 3,1,4 they are 1,3 and 3,1, so a new order is told; adding or removing
        // alone leaves them equal.
        std::vector<int> order;
        for (const DataFailure& rule : current.getList()) {
            if (edited.findById(rule.getId()).getId() == rule.getId())
                order.push_back(rule.getId());
            else
                told.push_back("rule " + std::to_string(rule.getId()) + " removed");
        }
        if (order != kept) told.push_back("rules put in a new order");
        installation.writeFailures(RecordVersions::failures(current, edited));
        // Told only after the write, so that the lines describe rules that were handed over for
        // writing.
        for (const std::string& line : told) installation.tell(line);
        installation.finishEdit();
    });
}

}  // namespace RuleOperations
