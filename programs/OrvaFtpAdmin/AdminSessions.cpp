// status, session list and session kill: through the running server's
// admin API (AdminApiClient.h).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "AdminApiClient.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

// Carries the words of status, session and reload to the running server and prints its JSON
// answers, either as they came or as text. The functions strip their own options first, refuse
// leftover words, send one request and check its HTTP status before reading the body; there is no
// way round the server by reading files here. Members that may be missing are read with value()
// and a default, the rest with operator[], which needs them present. This helper makes any member
// printable: a string without quotes, null as "-", and other values as JSON, so 42 becomes "42".
std::string text(const nlohmann::json& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "-";
    return value.dump();
}

// Ends the command with the server's own "error" text when the body has one, else with the number,
// as in "status 404". Callers go on to read the body as a good answer, so this must not return to
// them.
void refuseAnswer(const AdminApiAnswer& answer)
{
    const std::string why = answer.body.contains("error") ? text(answer.body["error"]) : "status " +
                                                                                            std::to_string(answer.status);
    refuseFailure("the server refused: " + why);
}

// --json as the only word after the subcommand's own words.
bool takeJsonOption(std::vector<std::string>& words)
{
    // Takes out each --json, repeated or not, and keeps the other words in order. The caller
    // decides what may be left over.
    bool json = false;
    std::vector<std::string> kept;
    for (const std::string& word : words) {
        if (word == "--json") {
            json = true;
        } else {
            kept.push_back(word);
        }
    }
    words = kept;
    return json;
}

// An idle session has no transfer object and shows "-". The 0LL defaults also set the type that
// value() returns, so large byte counts are read as long long and not as int. 2048 bytes at 512 a
// second read "2048 B at 512 B/s".
std::string transferText(const nlohmann::json& transfer)
{
    if (!transfer.is_object()) return "-";
    return std::to_string(transfer.value("bytes", 0LL)) + " B at " +
           std::to_string(transfer.value("bytes_per_second", 0LL)) + " B/s";
}

// Goes over the sessions twice: once to learn whether a NODE column is needed and how wide, then
// to print. The header must wait for the first pass, since its own width depends on it.
void printSessions(const nlohmann::json& sessions)
{
    // The server of each session comes first when the site's servers share
    // a store and the list holds all of theirs.
    // The column is as wide as the longest node name.
    bool nodes = false;
    // The width starts at the length of the heading "NODE", so shorter names do not push the
    // columns out of line; with a longest name of 11 characters it becomes 11.
    int width = 4;
    for (const nlohmann::json& session : sessions) {
        const nlohmann::json node = session.value("node", nlohmann::json());
        // A session without a node does not bring the column about, but if another one does, it
        // gets "-" there in the second pass.
        if (!node.is_string()) continue;
        nodes = true;
        width = std::max(width, static_cast<int>(text(node).size()));
    }
    if (nodes) std::printf("%-*s ", width, "NODE");
    std::printf("%-10s %-16s %-39s %-19s %-13s %-3s %-8s %s\n", "ID", "ACCOUNT", "ADDRESS", "SINCE", "LISTENER",
                "TLS", "COMMAND", "TRANSFER");
    for (const nlohmann::json& session : sessions) {
        // These three may be missing, null or empty. The null default makes text() give "-" for
        // the first two cases, and the empty() tests in the printf cover the third, so a column is
        // never blank.
        const std::string account = text(session.value("account", nlohmann::json()));
        const std::string listener = text(session.value("listener", nlohmann::json()));
        const std::string command = text(session.value("command", nlohmann::json()));
        if (nodes) std::printf("%-*s ", width, text(session.value("node", nlohmann::json())).c_str());
        std::printf("%-10s %-16s %-39s %-19s %-13s %-3s %-8s %s\n", text(session["id"]).c_str(),
                    account.empty() ? "-" : account.c_str(), text(session["address"]).c_str(),
                    text(session["since"]).c_str(), listener.empty() ? "-" : listener.c_str(),
                    session.value("tls", false) ? "yes" : "no", command.empty() ? "-" : command.c_str(),
                    transferText(session.value("transfer", nlohmann::json())).c_str());
    }
}

// Takes the words by value because takeJsonOption changes the list.
int listSessions(AdminTree& tree, std::vector<std::string> words)
{
    const bool json = takeJsonOption(words);
    if (!words.empty()) refuseInput("session list takes only --json");
    const AdminApiAnswer answer = askServer(tree, "GET", "/sessions");
    if (answer.status != 200) refuseAnswer(answer);
    if (json) {
        std::printf("%s\n", answer.body.dump(2).c_str());
    } else {
        printSessions(answer.body["sessions"]);
    }
    // The note that the list is incomplete goes to stderr, so that the JSON on stdout can still be
    // parsed; the command succeeds all the same.
    if (answer.body.contains("incomplete")) std::fprintf(stderr, "%s\n", text(answer.body["incomplete"]).c_str());
    return 0;
}

// --node NODE anywhere among the words: the server of a site that holds
// the sessions ("" when not named).
std::string takeNodeOption(std::vector<std::string>& words)
{
    std::string node;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The value is consumed together with the option by stepping i. A --node with no word
        // after it is kept as an ordinary word, left for killSessions to judge, and of several
        // --node options the last one counts.
        if (words[i] == "--node" && i + 1 < words.size()) {
            node = words[++i];
        } else {
            kept.push_back(words[i]);
        }
    }
    words = kept;
    return node;
}

// Takes --node out first, wherever it stands, so that the remaining words can be matched by their
// number alone: one word is a session ID, two are --user or --address with a value.
int killSessions(AdminTree& tree, std::vector<std::string> words)
{
    const std::string node = takeNodeOption(words);
    std::string target;
    if (words.size() == 1 && words[0].compare(0, 2, "--") != 0) {
        // Called only for its refusal of a word that is no number in the range; the number itself
        // is dropped and the word goes into the path.
        toNumber(words[0], 0, 2147483647, "the session id");
        target = "/sessions/" + words[0];
    } else if (words.size() == 2 && words[0] == "--user") {
        target = "/sessions?account=" + escapeQueryValue(words[1]);
    } else if (words.size() == 2 && words[0] == "--address") {
        target = "/sessions?address=" + escapeQueryValue(words[1]);
    } else {
        refuseInput("usage: session kill ID | --user NAME | --address ADDRESS [--node NODE]");
    }
    // The ID form has no query yet and the other two do, which decides the separator:
    // "/sessions/12?node=b" but "/sessions?account=ann&node=b".
    if (!node.empty())
        target += (target.find('?') == std::string::npos ? "?node=" : "&node=") + escapeQueryValue(node);
    const AdminApiAnswer answer = askServer(tree, "DELETE", target);
    if (answer.status != 200) refuseAnswer(answer);
    // The server lists the sessions it ended, which may be several for an account or address. An
    // empty list is no failure: the command says that none matched and returns 0.
    const nlohmann::json& ended = answer.body["ended"];
    for (const nlohmann::json& session : ended) {
        const nlohmann::json where = session.value("node", nlohmann::json());
        const std::string on = where.is_string() ? " on " + text(where) : std::string();
        std::printf("ended session %s (%s from %s)%s\n", text(session["id"]).c_str(), text(session["account"]).c_str(),
                    text(session["address"]).c_str(), on.c_str());
    }
    if (ended.empty()) std::printf("no session matched\n");
    if (answer.body.contains("incomplete")) std::fprintf(stderr, "%s\n", text(answer.body["incomplete"]).c_str());
    return 0;
}

}  // namespace

// The subcommand word is cut off here, so the functions below see only their own words. begin() +
// 1 is valid because an empty list has been refused.
int runSession(AdminTree& tree, const std::vector<std::string>& words)
{
    if (words.empty())
        refuseInput("usage: session list [--json] | session kill ID|--user NAME|--address ADDRESS [--node NODE]");
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words[0] == "list") return listSessions(tree, rest);
    if (words[0] == "kill") return killSessions(tree, rest);
    refuseInput("unknown session command " + words[0] + " (see orva-ftpd-admin --help)");
}

namespace {

// Whether a PostgreSQL store is reached, as status says it ("" for the files),
// with its schema's version beside this program's.
std::string storeReach(const nlohmann::json& store)
{
    // A store of plain files has no "reachable" member, so its absence means there is nothing to
    // say.
    if (!store.contains("reachable")) return {};
    const nlohmann::json schema = store.value("schema", nlohmann::json::object());
    // The versions are shown only when both are known, as one without the other gives no
    // comparison. A reached store then reads ", reached, schema 5 (this program's 5)".
    const std::string versions = schema.contains("store") && schema.contains("program")
                                     ? ", schema " + text(schema["store"]) + " (this program's " +
                                           text(schema["program"]) + ")"
                                     : std::string();
    if (store.value("reachable", false)) return ", reached" + versions;
    return versions + ", NOT REACHED: " +
           (store.contains("reason") ? text(store["reason"]) : std::string("no reason given")) +
           " (sessions log in by what was read last, while the cache age allows)";
}

// TLS as the server has it: off, offered (and what it requires), or on but
// not offered (its certificate or key did not load, or the server is
// stopped).
std::string tlsText(const nlohmann::json& tls)
{
    // The order matters: "offered" says something only once TLS is enabled, and the requirements
    // only once it is offered. A missing member counts as false, so an empty object reads "off".
    if (!tls.value("enabled", false)) return "off";
    if (!tls.value("offered", false)) return "on but not offered (the server is stopped, or its certificate did not load)";
    std::string said = "offered";
    if (tls.value("require_login", false)) said += ", required for logins";
    if (tls.value("require_data", false)) said += ", required for data";
    return said;
}

// " (N days left)", or "" from a server that does not count them.
std::string daysLeftText(const nlohmann::json& certificate)
{
    // The null default fails the integer test, which covers both a missing count and one of
    // another type. A count of -1 gives " (expired)", 0 gives " (0 days left)" and 1 gives " (1
    // day left)".
    const nlohmann::json days = certificate.value("days_left", nlohmann::json());
    if (!days.is_number_integer()) return {};
    const long long left = days.get<long long>();
    return left < 0 ? " (expired)" : " (" + std::to_string(left) + (left == 1 ? " day" : " days") + " left)";
}

// Called only for a certificate that the server marks as expiring. A count below zero is past its
// end, and zero, which also stands in for a missing count, reads "expires within a day"; 5 reads
// "expires in 5 days".
std::string expiryWarning(const nlohmann::json& certificate)
{
    const long long left = certificate.value("days_left", 0LL);
    const std::string when = left < 0 ? "has expired" : left == 0 ? "expires within a day"
                                                                  : "expires in " + std::to_string(left) + " days";
    return "the certificate " + when + ": renew it (orva-ftpd-admin tls acme, or put a new pair in place and reload)";
}

}  // namespace

// The program's reload, as SIGHUP or systemctl reload asks for it: files
// edited by hand are read again and a renewed certificate is taken; no
// session is cut. Edits made with this command need none.
int runReload(AdminTree& tree, const std::vector<std::string>& words)
{
    if (!words.empty()) refuseInput("reload takes no words");
    // askRunningServer returns false when no server runs, which gets its own message here: there
    // is nothing to reload, since the files are read at the next start.
    AdminApiAnswer answer;
    if (!askRunningServer(tree, "POST", "/reload", answer))
        refuseFailure("no server runs on this data folder: it reads its files when it starts");
    // The success status is 202, HTTP's "accepted", and not the 200 of the other requests: the
    // reload has been taken on but need not be finished, so the message below speaks of it as
    // going on.
    if (answer.status != 202) refuseAnswer(answer);
    tree.tell("the server reloads: it reads the files edited by hand and the certificate again; open sessions go on");
    return 0;
}

// Asks for one status document and prints it line by line. Lines such as node, ready, cert and
// host key appear only when the server sent their members, so a reader of the text must not count
// on a fixed number of lines.
int runStatus(AdminTree& tree, const std::vector<std::string>& words)
{
    std::vector<std::string> rest = words;
    const bool json = takeJsonOption(rest);
    if (!rest.empty()) refuseInput("status takes only --json");
    const AdminApiAnswer answer = askServer(tree, "GET", "/status");
    if (answer.status != 200) refuseAnswer(answer);
    const nlohmann::json& body = answer.body;
    if (json) {
        std::printf("%s\n", body.dump(2).c_str());
        return 0;
    }
    std::string listeners;
    // Joins the listeners into one line, as in "a on port 21, b on port 22"; the separator is left
    // out before the first.
    for (const nlohmann::json& listener : body["listeners"])
        listeners += (listeners.empty() ? "" : ", ") + text(listener["name"]) + " on port " + text(listener["port"]);
    const nlohmann::json& store = body["store"];
    std::printf("version:   %s\n", text(body["version"]).c_str());
    std::printf("mode:      %s\n", text(body["mode"]).c_str());
    if (body.contains("node")) std::printf("node:      %s\n", text(body["node"]).c_str());
    std::printf("state:     %s\n", text(body["state"]).c_str());
    // What the balancer's health check sees of this node.
    if (body.contains("ready"))
        std::printf("ready:     %s\n", body.value("ready", false)
                                          ? "yes, new sessions are served"
                                          : ("NO, new sessions are refused (421): " +
                                             (body.contains("not_ready") ? text(body["not_ready"])
                                                                         : std::string("the server is stopped")))
                                                .c_str());
    std::printf("uptime:    %s s\n", text(body["uptime_seconds"]).c_str());
    std::printf("listeners: %s\n", listeners.empty() ? "none" : listeners.c_str());
    std::printf("sessions:  %s\n", text(body["sessions"]).c_str());
    std::printf("data:      %s\n", text(store["data_dir"]).c_str());
    std::printf("store:     %s (%s accounts, %s rules)%s\n", text(store["kind"]).c_str(),
                text(store["accounts"]).c_str(), text(store["rules"]).c_str(), storeReach(store).c_str());
    std::printf("tls:       %s\n", tlsText(body["tls"]).c_str());
    // Without a certificate the null default is no object, so the line and its warning are skipped
    // and none of the members below are looked up.
    const nlohmann::json certificate = body["tls"].value("certificate", nlohmann::json());
    if (certificate.is_object()) {
        std::printf("cert:      %s, until %s UTC%s, SHA-256 %s\n", text(certificate["subject"]).c_str(),
                    text(certificate["not_after"]).c_str(), daysLeftText(certificate).c_str(),
                    text(certificate["fingerprint"]).c_str());
        if (certificate.value("expiring", false)) std::printf("WARNING:   %s\n", expiryWarning(certificate).c_str());
    }
    // A listener without "host_keys" yields an empty array from the default and so prints no key
    // lines.
    for (const nlohmann::json& listener : body["listeners"])
        for (const nlohmann::json& key : listener.value("host_keys", nlohmann::json::array()))
            std::printf("host key:  %s %s\n", text(key["type"]).c_str(), text(key["fingerprint"]).c_str());
    return 0;
}
