// hooks list | add ... | remove ID [--if-version N] | test ID [--event KIND] [--path PATH] [--account NAME]
// | status [--json] | replay [EVENT_ID] [--hook ID] [--event KIND] [--from TIME] [--until TIME] [--all]:
// the data folder's hooks file (cnf/hooks.xml), whose rows (HookFields)
// are this command's options, through the administration library's hook
// operations (HookOperations.h); a running server takes a change at once
// (AdminForward.h). test runs the hook's action once, here, on a made-up event,
// and says what came of it; status what became of the deliveries, read
// from the journal the server keeps in the data folder; replay sends dead
// letters again (HookReplay.h): the running server's runner does it, or,
// with none running, this command in the journal and the site's store.
#include <time.h>

#include <cstdio>

#include "../OrvaFtpServer/administration/HookOperations.h"
#include "../OrvaFtpServer/hooks/HookFields.h"
#include "../OrvaFtpServer/hooks/HookReplay.h"
#include "../OrvaFtpServer/hooks/HookSiteQueue.h"
#include "../OrvaFtpServer/store/StoreAccess.h"
#include "../OrvaFtpServer/store/StoreSchema.h"
#include "AdminApiClient.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminVersions.h"

namespace {

// Each hooks verb is parsed by runHooks with its own set of options and handed to one function
// here. The edits add, remove and replay first offer themselves to a running server through
// forwardEdit, and a false from it, like no server at all, lets the same function go on to make
// the change here. The verbs list, status and test work through HookOperations without asking the
// server in this code. A refusal leaves through require, refuseInput or refuseFailure, which do
// not come back to the caller, so the functions go on without testing for failure again.
std::vector<SettingsRecord> readHooks(AdminTree& tree)
{
    std::vector<SettingsRecord> hooks;
    require(HookOperations::list(tree, hooks));
    return hooks;
}

// Prints one line per hook, with its settings written as the options that hooks add takes, or the
// same records as a JSON array. An empty list is "no hooks" in the text form but [] with --json,
// so a script gets valid JSON either way.
int list(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "hooks list [--json]");
    const SettingsFile& table = HookFields::table();
    const std::vector<SettingsRecord> hooks = readHooks(tree);
    if (arguments.has("--json")) {
        nlohmann::json all = nlohmann::json::array();
        for (const SettingsRecord& hook : hooks) all.push_back(HookOperations::toJson(hook));
        std::printf("%s\n", all.dump(2).c_str());
        return 0;
    }
    if (hooks.empty()) std::printf("no hooks\n");
    for (const SettingsRecord& hook : hooks) {
        // A text in PRE marks a hook that runs before an action; such a hook shows "pre" and that
        // word where others show their events. The same test below decides between --on-timeout
        // and the retry options.
        const std::string pre = hook.getText(HookFields::PRE);
        std::printf("%lld  %s", hook.getNumber(HookFields::ID),
                    pre.empty() ? toTerminal(hook.getText(HookFields::EVENTS)).c_str() : ("pre " + pre).c_str());
        // The HookFields constants index table.rows directly, so the order of the rows must match
        // them. An adminKey in this table has no dashes, which is why "--" is written in the
        // format.
        for (int row : {HookFields::ACCOUNT, HookFields::PATH}) {
            if (!hook.getText(row).empty())
                std::printf("  --%s %s", table.rows[row].adminKey, toTerminal(hook.getText(row)).c_str());
        }
        // A hook has a command or a URL as its action, and an empty COMMAND means the URL is the
        // one to show. The flag also picks the record field, so option name and value stay paired.
        const bool command = !hook.getText(HookFields::COMMAND).empty();
        std::printf("  %s %s  --timeout %lld", command ? "--command" : "--url",
                    toTerminal(hook.getText(command ? HookFields::COMMAND : HookFields::URL)).c_str(),
                    hook.getNumber(HookFields::TIMEOUT));
        if (!pre.empty()) std::printf("  --on-timeout %s", hook.getText(HookFields::ON_TIMEOUT).c_str());
        // The retry settings are shown for event hooks only; a pre hook has its --on-timeout
        // answer in their place.
        if (pre.empty())
            std::printf("  --retries %lld  --retry-wait %lld  --retry-wait-limit %lld  --retry-for %lld",
                        hook.getNumber(HookFields::RETRIES), hook.getNumber(HookFields::RETRY_WAIT),
                        hook.getNumber(HookFields::RETRY_WAIT_LIMIT), hook.getNumber(HookFields::RETRY_FOR));
        // --insecure and --secret-file go with a URL, so a command's line leaves them out.
        if (!command) {
            if (hook.isOn(HookFields::INSECURE)) std::printf("  --insecure");
            if (!hook.getText(HookFields::SECRET_FILE).empty())
                std::printf("  --secret-file %s", toTerminal(hook.getText(HookFields::SECRET_FILE)).c_str());
        }
        // What hooks remove --if-version names.
        std::printf("  version=%lld\n", hook.getNumber(HookFields::VERSION));
    }
    return 0;
}

// Builds the names of add's options that take a value from the hooks table, so a new row with an
// adminKey is accepted without a change here. Rows with no adminKey are skipped before the string
// is built, as a null pointer cannot be added to one. Switches are left out because no word
// follows them; runHooks names the flag --insecure itself, and a further switch row would need its
// name there too.
std::set<std::string> valuedOptions()
{
    std::set<std::string> options;
    for (const SettingRow& row : HookFields::table().rows)
        if (row.adminKey != nullptr && row.type != SettingType::SWITCH) options.insert(std::string("--") + row.adminKey);
    return options;
}

// Collects the given options into a HookEdit keyed by the row's element name, then sends it to the
// server or adds the hook here. Options not given leave no word in the edit, so their defaults and
// any missing action are left to the operation that takes it.
int add(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "hooks add (--events LIST | --pre upload|login) (--command PATH | --url URL) ...");
    HookEdit edit;
    for (const SettingRow& row : HookFields::table().rows) {
        if (row.adminKey == nullptr) continue;
        const std::string option = std::string("--") + row.adminKey;
        std::string word;
        if (row.type == SettingType::SWITCH) {
            // A switch that is absent gives no word at all, not "off".
            if (arguments.has(option)) edit.give(row.element, "on");
        } else if (arguments.value(option, word)) {
            edit.give(row.element, word);
        }
    }
    if (serverRuns(tree)) {
        // The server takes absolute paths only: a relative one is this
        // command's working folder's.
        nlohmann::json body = nlohmann::json::object();
        // The edit holds only element names, so each row is looked up again for absoluteWord to
        // see what kind of value it is changing. The changed words go into the body alone: if
        // forwardEdit returns false, HookOperations::add below still gets them as typed.
        const SettingsFile& table = HookFields::table();
        for (const auto& [element, word] : edit.words)
            body[element] = AdminWords::absoluteWord(table.rows[table.rowOfElement(element)], word);
        if (forwardEdit(tree, "POST", "/hooks", body)) return 0;
    }
    long long id = 0;
    require(HookOperations::add(tree, edit, id));
    return 0;
}

// The version, when given, guards both ways of removing: as the If-Match value sent to the server,
// or as the optional number passed to HookOperations::remove. The ID is passed on as typed,
// escaped only where it becomes part of the path.
int remove(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "hooks remove ID [--if-version N]");
    const std::optional<int> version = ifVersionOf(arguments);
    if (serverRuns(tree) && forwardEdit(tree, "DELETE", "/hooks/" + escapeQueryValue(arguments.positional(1)), nullptr,
                                        ifMatchOf(version)))
        return 0;
    require(HookOperations::remove(tree, arguments.positional(1), version));
    return 0;
}

// Two kinds of failure are kept apart. require ends the command when the trial could not be made
// at all, while an action that ran and failed comes back in the outcome, whose output is printed
// before the failure is reported.
int test(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(2, "hooks test ID [--event KIND] [--account NAME] [--path PATH]");
    HookTrial trial;
    std::string word;
    // One word serves all three options, as each value is copied into the trial before the next is
    // read; an option not given leaves that field of the trial as it was built.
    if (arguments.value("--event", word)) trial.event = word;
    if (arguments.value("--account", word)) trial.account = word;
    if (arguments.value("--path", word)) trial.path = word;
    HookAction::Outcome outcome;
    require(HookOperations::test(tree, arguments.positional(1), trial, outcome));
    // back() needs a text that is not empty, which the test in front ensures. A newline is added
    // only when the output lacks one, so the result line starts on its own line.
    if (!outcome.output.empty()) std::printf("%s%s", outcome.output.c_str(), outcome.output.back() == '\n' ? "" : "\n");
    if (outcome.result == HookAction::Result::OK) {
        std::printf("hook %lld: ok\n", std::stoll(arguments.positional(1)));
        return 0;
    }
    // Nothing is returned after this line: a failed action ends the command through refuseFailure,
    // while success returned 0 above.
    refuseFailure("hook " + std::to_string(std::stoll(arguments.positional(1))) + ": " + outcome.detail);
}

// One line of a delivery retrying or given up.
void printDelivery(const nlohmann::json& delivery, const char* when, const char* whenWord)
{
    // The argument when is the JSON key of the time to show and whenWord its label: "next_try_at"
    // with "next" for a retry, "failed_at" with "given up" for a dead letter. The delivery is
    // const, and nlohmann's operator[] on a const object needs the key to exist, so a key renamed
    // in the status JSON must be renamed here too.
    std::printf("  hook %lld  %s  %s  id %s  node %s  %d tries  %s: %s  (%s)\n", delivery["hook"].get<long long>(),
                delivery["event"].get<std::string>().c_str(), toTerminal(delivery["path"].get<std::string>()).c_str(),
                delivery["event_id"].get<std::string>().c_str(), delivery["node"].get<std::string>().c_str(),
                delivery["attempts"].get<int>(), whenWord, delivery[when].get<std::string>().c_str(),
                toTerminal(delivery["error"].get<std::string>()).c_str());
}

// Takes one JSON document from HookOperations::status and either dumps it whole or prints the
// totals, a line per hook, then the retrying deliveries and the dead letters.
int status(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "hooks status [--json]");
    nlohmann::json status;
    require(HookOperations::status(tree, status));
    if (arguments.has("--json")) {
        std::printf("%s\n", status.dump(2).c_str());
        return 0;
    }
    std::printf("%lld queued, %lld retrying, %lld delivered, %lld failed\n", status["queued"].get<long long>(),
                status["retrying"].get<long long>(), status["delivered"].get<long long>(),
                status["failed"].get<long long>());
    for (const nlohmann::json& hook : status["hooks"]) {
        std::printf("hook %lld: %lld queued, %lld retrying, %lld delivered, %lld failed", hook["id"].get<long long>(),
                    hook["queued"].get<long long>(), hook["retrying"].get<long long>(),
                    hook["delivered"].get<long long>(), hook["failed"].get<long long>());
        // last_error_at is read only when there is an error text to go with it.
        if (!hook["last_error"].get<std::string>().empty())
            std::printf("; last error %s: %s", hook["last_error_at"].get<std::string>().c_str(),
                        toTerminal(hook["last_error"].get<std::string>()).c_str());
        std::printf("\n");
    }
    // The headings depend on the lists having entries; the loops print nothing for an empty list.
    if (!status["retrying_deliveries"].empty()) std::printf("retrying:\n");
    for (const nlohmann::json& delivery : status["retrying_deliveries"]) printDelivery(delivery, "next_try_at", "next");
    if (!status["dead_letters"].empty()) std::printf("failed (dead letters, the newest first):\n");
    for (const nlohmann::json& delivery : status["dead_letters"]) printDelivery(delivery, "failed_at", "given up");
    return 0;
}

// Wall-clock time in milliseconds since the Unix epoch. The seconds are widened before the
// multiplication so that it is done in long long; 1700000000 s and 250000000 ns give
// 1700000000250, with any part of a millisecond dropped.
long long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reports each replayed delivery and then the count, "1 dead letter replayed" or "0 dead letters
// replayed". It is called at the end of a local replay and also just before a store error is
// thrown, so what was already replayed is told in both cases.
void sayReplayed(AdminTree& tree, const std::vector<HookDelivery>& replayed)
{
    for (const HookDelivery& delivery : replayed)
        tree.tell("hook " + std::to_string(delivery.hook) + ": event " +
                  delivery.event.value("event_id", std::string()) + " replayed");
    tree.tell(std::to_string(replayed.size()) + (replayed.size() == 1 ? " dead letter" : " dead letters") +
              " replayed");
}

int replay(AdminTree& tree, const AdminArguments& arguments)
{
    const char* usage = "hooks replay [EVENT_ID] [--hook ID] [--event KIND] [--from TIME] [--until TIME] [--all]";
    // The event ID is optional, so one or two positional words are both right, and
    // expectPositional is called only to refuse a longer list with the usage text.
    if (arguments.count() > 2) arguments.expectPositional(2, usage);
    nlohmann::json members = nlohmann::json::object();
    if (arguments.count() == 2) members["event_id"] = arguments.positional(1);
    std::string word;
    // The option names without their dashes are also the member names, so "--hook 3" becomes
    // "hook": "3". The same object feeds the local filter and the request to the server.
    for (const char* option : {"hook", "event", "from", "until"})
        if (arguments.value(std::string("--") + option, word)) members[option] = word;
    if (arguments.has("--all")) members["all"] = true;
    HookReplayFilter filter;
    std::string why;
    std::string member;
    // The filter is built before a server is looked for, so bad words are refused in the same way
    // whoever does the replay.
    if (!HookReplay::filterOf(members, filter, why, member)) refuseInput(why);
    if (serverRuns(tree) && forwardEdit(tree, "POST", "/hooks/replay", members)) return 0;
    // No server: the journal it left, and the site's queue, here.
    std::vector<HookDelivery> replayed;
    // The journal is handled first and the site's store second, both adding to the one list. A
    // journal that cannot be written ends the command before the store is touched.
    editHere(tree, [&] {
        if (!HookReplay::replayKept(HookJournal::pathIn(tree.getDataDir()), filter, nowMs(), replayed, why))
            refuseFailure("the hooks' journal cannot be written: " + why);
        const DataStoreSettings store = tree.readStoreSettings();
        // This return leaves only the lambda: with no PostgreSQL store the journal's part is the
        // whole replay, and sayReplayed below still runs.
        if (!store.isPostgresql()) return;
        try {
            const std::unique_ptr<StoreConnection> connection = StoreAccess::connect(store);
            StoreSchema::version(*connection);
            if (!StoreSchema::uses(*connection, StoreSchema::HOOK_QUEUE)) return;
            for (HookDelivery& delivery : HookSiteQueue::replay(*connection, filter))
                replayed.push_back(std::move(delivery));
        } catch (const StoreError& error) {
            // The journal's letters have been replayed by now and are not taken back, so they are
            // reported before the error leaves. The throw skips the call after editHere, so
            // nothing is reported twice.
            sayReplayed(tree, replayed);
            throw AdminError(AdminRefusal::UNAVAILABLE, std::string("the store cannot be reached: ") + error.what());
        }
    });
    sayReplayed(tree, replayed);
    return 0;
}

}  // namespace

// The whole word list goes to AdminArguments, verb included, so positional(0) is the verb and an
// ID is positional(1); this is why a verb without further words expects a count of 1. Each verb
// names its own valued options and flags, so an option belongs only to the verbs that list it.
int runHooks(AdminTree& tree, const std::vector<std::string>& words)
{
    if (words.empty()) refuseInput("hooks list | add | remove | test | status | replay (see orva-ftpd-admin --help)");
    const std::string& verb = words.front();
    if (verb == "list") return list(tree, AdminArguments(words, {}, {"--json"}));
    if (verb == "add") return add(tree, AdminArguments(words, valuedOptions(), {"--insecure"}));
    if (verb == "remove") return remove(tree, AdminArguments(words, {"--if-version"}, {}));
    if (verb == "status") return status(tree, AdminArguments(words, {}, {"--json"}));
    if (verb == "replay")
        return replay(tree, AdminArguments(words, {"--hook", "--event", "--from", "--until"}, {"--all"}));
    if (verb == "test") return test(tree, AdminArguments(words, {"--event", "--account", "--path"}, {}));
    refuseInput("unknown hooks command " + verb + " (see orva-ftpd-admin --help)");
}
