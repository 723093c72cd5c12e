#pragma once
// What a hook does with one event, once, on the thread that calls it (a
// worker of HookRunner, or a session waiting for its pre-hook), within the
// hook's time-out. The event goes as its JSON (orva3::session::toJson)
// with event_id beside its fields: an id of its own, the same for every
// hook and every try of the event, so that a receiver that gets an event
// twice (a try whose answer was lost is tried again) knows it; node names
// the server it happened on.
//
//   - a command: the program at its absolute path, run without a shell
//     (argv is the path alone), as this process's user, in its own process
//     group, with the event as ORVA_* environment variables (ORVA_EVENT_ID
//     and ORVA_NODE among them; and PATH, LANG) and as one JSON line on its
//     standard input; its standard output and error are captured (the
//     first OUTPUT_LIMIT bytes). Exit status 0 is success (a pre-hook's
//     "allow"); at the time-out the group is killed, and with it, below
//     the hooks' keeper (HookKeeper.h), whatever the command started in a
//     session of its own, and the command counts as timed out;
//   - a URL: an HTTPS POST of the JSON (libcurl; the certificate checked
//     unless the hook is insecure), with X-Orva-Event (its kind),
//     X-Orva-Event-Id and, when the hook has a secret file,
//     X-Orva-Signature: sha256=<HMAC-SHA256 of the body's bytes exactly as
//     sent, keyed with the secret file's bytes (its first 64 KiB) less the
//     CR and LF at their end, in lower-case hex>. A 2xx answer is success.
//
// Tries again and their waits are the runner's (HookRunner.h).
//
// The secret is read from its file at each POST and never written
// anywhere; a file that others than its owner may read is refused.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "HooksFile.h"

namespace HookAction {

constexpr std::size_t OUTPUT_LIMIT = 4096;

enum class Result { OK, FAILED, TIMED_OUT };

struct Outcome {
    Result result = Result::FAILED;
    std::string detail;  // why it failed: an exit status, a signal, an HTTP status, curl's word
    std::string output;  // a command's output (cut at OUTPUT_LIMIT)
};

// One try of the hook on the event's body (bodyOf).
Outcome deliver(const Hook& hook, const nlohmann::json& event);
// A question asked of a command or a URL as a hook's delivery is made
// (the keeper, the time-out, the certificate checked, the signature), whose
// answer is read: body goes as it is (a line of JSON on a command's
// standard input, with ORVA_EVENT (kind), ORVA_EVENT_ID and, with a secret,
// ORVA_SIGNATURE=sha256=<hex> in its environment; a URL's POST with the
// headers above). The outcome's output is the answer: a command's standard
// output alone (its errors are dropped), a URL's body whatever its status;
// its first limit bytes.
Outcome ask(const Hook& hook, const std::string& kind, const std::string& body, std::size_t limit);
// One try on an event of its own id (a pre-hook, a test), its phase the
// hook's: "pre" for a pre-hook, else "post".
Outcome run(const Hook& hook, const orva3::session::Event& event);

// A new event's id: a random UUID (RAND_bytes).
std::string newEventId();
// Whether a hook is asked before the act (and may refuse it) or told after.
constexpr const char* PHASE_PRE = "pre";
constexpr const char* PHASE_POST = "post";

// The event's JSON with its id as event_id and its phase as phase.
nlohmann::json bodyOf(const orva3::session::Event& event, const std::string& id, const char* phase = PHASE_POST);
// The body's text as it is sent (and signed).
std::string textOf(const nlohmann::json& body);
// The body's fields as a command's environment: ORVA_ and the field's name
// upper-cased; texts as they are, the rest as JSON.
std::map<std::string, std::string> environmentOf(const nlohmann::json& body);

// HMAC-SHA256 of body under the secret, as lower-case hex.
std::string signature(const std::string& secret, const std::string& body);
// The secret kept in a file: its content, a final line end taken away.
// False (why) for a file that is missing, empty or readable by others.
bool readSecret(const std::string& path, std::string& secret, std::string& why);

}  // namespace HookAction
