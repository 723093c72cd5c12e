#pragma once
// What a hook does with one event, on the thread that calls it (a worker
// of HookRunner, or a session waiting for its pre-hook), within the hook's
// time-out:
//
//   - a command: the program at its absolute path, run without a shell
//     (argv is the path alone), as this process's user, in its own process
//     group, with the event as ORVA_* environment variables (and PATH,
//     LANG) and as one JSON line on its standard input; its standard output
//     and error are captured (the first OUTPUT_LIMIT bytes). Exit status 0
//     is success (a pre-hook's "allow"); at the time-out the group is
//     killed and the command counts as timed out;
//   - a URL: an HTTPS POST of the JSON (libcurl; the certificate checked
//     unless the hook is insecure), with X-Orva-Event and, when the hook
//     has a secret file, X-Orva-Signature: sha256=<HMAC-SHA256 of the body
//     in hex>. A 2xx answer is success; anything else (or no answer) is
//     tried again after 1, 2, 4... seconds, as often as its retries say,
//     each try within the time-out. A pre-hook is tried once.
//
// The secret is read from its file at each POST and never written
// anywhere; a file that others than its owner may read is refused.
#include <string>

#include "HooksFile.h"

namespace HookAction {

constexpr std::size_t OUTPUT_LIMIT = 4096;

enum class Result { OK, FAILED, TIMED_OUT };

struct Outcome {
    Result result = Result::FAILED;
    std::string detail;  // why it failed: an exit status, a signal, an HTTP status, curl's word
    std::string output;  // a command's output (cut at OUTPUT_LIMIT)
};

// stop: asked between retries; true ends the waiting (the runner's stop).
using StopAsked = bool (*)(void* context);
Outcome run(const Hook& hook, const orva3::session::Event& event, StopAsked stop = nullptr,
            void* context = nullptr);

// HMAC-SHA256 of body under the secret, as lower-case hex.
std::string signature(const std::string& secret, const std::string& body);
// The secret kept in a file: its content, a final line end taken away.
// False (why) for a file that is missing, empty or readable by others.
bool readSecret(const std::string& path, std::string& secret, std::string& why);

}  // namespace HookAction
