/*
 * Carries out a hook, either by running its command or by POSTing JSON to its URL, and reports the
 * end as an Outcome. run() builds an event's body and hands it to deliver(); ask() sends a body
 * its caller made and keeps the answer. Both deliver() and ask() prefer the command when one is
 * set, and end in runCommand() or post(), which hold the calling thread until the hook ends or its
 * time-out strikes. Where a request is to be signed, the secret is read from its file each time,
 * and a secret that cannot be read stops the request.
 */
#include "HookAction.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "HookKeeper.h"

namespace {

// Milliseconds of the monotonic clock.
long long nowMs()
{
    // The monotonic clock does not jump when the system's time is set, so a deadline built on it
    // keeps its length.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Descriptors closed however the run ends.
struct Descriptor {
    // -1 stands for nothing to close. close() puts it back, so that a second call or the
    // destructor cannot close a number the system has since given to another file. A copy would
    // close the same descriptor twice.
    int fd = -1;
    ~Descriptor() { close(); }
    void close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

int millisecondsLeft(long long deadline)
{
    const long long left = deadline - nowMs();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The command run on json (a line), with its environment (PATH and
// LANG added). outputOnly: its standard output alone is kept (an answer to
// read), its errors go to /dev/null; else both are, as a record shows
// them. The first limit bytes are kept.
HookAction::Outcome runCommand(const Hook& hook, const std::string& json, std::vector<std::string> environment,
                               bool outputOnly, std::size_t limit)
{
    // The failure branches below fill in only the detail and leave the result at its initial
    // value; success and time-out set it.
    HookAction::Outcome outcome;
    // Standard input is a socket, so that a command that never reads it
    // and ends raises no SIGPIPE here (MSG_NOSIGNAL).
    int input[2];
    int output[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        outcome.detail = "no socket for its input";
        return outcome;
    }
    // Wrapped at once, so that each early return closes both ends.
    Descriptor inChild{input[0]}, inOurs{input[1]};
    if (pipe2(output, O_CLOEXEC) != 0) {
        outcome.detail = "no pipe for its output";
        return outcome;
    }
    Descriptor outOurs{output[0]}, outChild{output[1]};

    environment.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    environment.push_back("LANG=C.UTF-8");
    // These pointers lead into the strings of environment, which must not grow or change from here
    // until the spawn. The command sees these variables alone, not those of this process.
    std::vector<char*> envp;
    for (std::string& each : environment) envp.push_back(each.data());
    envp.push_back(nullptr);
    std::string program = hook.command;
    // Below its keeper where there is one (HookKeeper.h): what it starts in
    // a session of its own ends with it at the time-out.
    std::string keeper = HookKeeper::program();
    std::string keeperOption = HookKeeper::OPTION;
    // The command is one program path, started without arguments and without a shell.
    char* direct[] = {program.data(), nullptr};
    char* kept[] = {keeper.data(), keeperOption.data(), program.data(), nullptr};
    char** argv = keeper.empty() ? direct : kept;
    const std::string& started = keeper.empty() ? program : keeper;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inChild.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, outChild.fd, 1);
    if (outputOnly)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, outChild.fd, 2);
    // Comes after the duplications above, which still need the descriptors it closes. The command
    // keeps only 0, 1 and 2.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own group, so that the time-out ends what it started too; the
    // signals as a program expects them, whatever this process holds back.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group numbered like the child itself, which is what lets kill(-child)
    // below reach the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, started.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends must be closed here too: while this process held the pipe's writing end,
    // reading the output would never come to an end.
    inChild.close();
    outChild.close();
    if (spawned != 0) {
        outcome.detail = std::string("not started: ") + std::strerror(spawned);
        return outcome;
    }

    const long long deadline = nowMs() + hook.timeoutSeconds * 1000LL;
    std::size_t written = 0;
    // Without this, sending a long body could block while the command itself waits for its output
    // to be read, and neither would go on.
    fcntl(inOurs.fd, F_SETFL, O_NONBLOCK);
    // The output kept: its first OUTPUT_LIMIT bytes, the rest read and dropped.
    const auto keep = [&outcome, limit](const char* bytes, ssize_t count) {
        // The limit is the caller's argument. With a limit of 10 and 8 bytes kept, a read of 5
        // adds 2. As no append passes the limit, the subtraction cannot wrap.
        const std::size_t room = limit - outcome.output.size();
        outcome.output.append(bytes, std::min<std::size_t>(static_cast<std::size_t>(count), room));
    };
    bool timedOut = false;
    bool outputEnded = false;
    int status = 0;
    bool exited = false;
    while (!exited || !outputEnded) {
        if (exited) {
            // Gone: what it wrote is in the pipe already, unless a child
            // of its own holds the pipe open. Read what is there, no more.
            char buffer[4096];
            ssize_t count;
            while ((count = ::read(outOurs.fd, buffer, sizeof buffer)) > 0) {
                keep(buffer, count);
                pollfd more{outOurs.fd, POLLIN, 0};
                if (poll(&more, 1, 0) <= 0) break;
            }
            break;
        }
        const int left = millisecondsLeft(deadline);
        if (left == 0) {
            timedOut = true;
            break;
        }
        pollfd waits[2] = {{outOurs.fd, POLLIN, 0}, {inOurs.fd, POLLOUT, 0}};
        // Once the input is closed its descriptor is -1, and only the output is waited for.
        const nfds_t count = inOurs.fd >= 0 ? 2 : 1;
        // Wakes at least every 100 ms, because the command's exit need not show on either
        // descriptor and is found only by the waitpid() below.
        poll(waits, count, std::min(left, 100));
        if (waits[0].revents != 0 && !outputEnded) {
            char buffer[4096];
            // Any event leads to a read, a hang-up too: the read then returns 0, which marks the
            // end of the output.
            const ssize_t got = ::read(outOurs.fd, buffer, sizeof buffer);
            if (got > 0) {
                keep(buffer, got);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                outputEnded = true;
            }
        }
        if (count == 2 && waits[1].revents != 0) {
            // A send may take only part of the text; written remembers how far it came, and the
            // next round goes on from there. Closing the input afterwards gives the command its
            // end of file.
            const ssize_t sent = ::send(inOurs.fd, json.data() + written, json.size() - written, MSG_NOSIGNAL);
            if (sent > 0) written += static_cast<std::size_t>(sent);
            // All of it, or a command that will not take it: its end.
            if (written == json.size() || (sent < 0 && errno != EAGAIN && errno != EINTR)) inOurs.close();
        }
        // WNOHANG returns 0 while the child still runs. Once it returns the child, the status is
        // final and the child must not be waited for again.
        exited = waitpid(child, &status, WNOHANG) == child;
    }
    // The keeper ends all below it and then itself; without one, the group
    // is all there is to end.
    if (timedOut) kill(keeper.empty() ? -child : child, keeper.empty() ? SIGKILL : SIGTERM);
    inOurs.close();
    outOurs.close();
    // Only a time-out gets here with the child not yet collected. The wait is repeated after an
    // interrupting signal, so that no zombie stays and status is filled.
    if (!exited) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Whatever it left behind in its group goes with it.
    kill(-child, SIGKILL);
    // Tested before the status, which after a time-out tells only how the child was ended.
    if (timedOut) {
        outcome.result = HookAction::Result::TIMED_OUT;
        outcome.detail = "timed out after " + std::to_string(hook.timeoutSeconds) + " s";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        outcome.result = HookAction::Result::OK;
    } else if (WIFEXITED(status)) {
        outcome.detail = "exit status " + std::to_string(WEXITSTATUS(status));
    } else {
        outcome.detail = "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return outcome;
}

// libcurl takes any count other than the full one as a write error and ends the transfer. Without
// a callback it would write the answer to standard output.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// What an asking POST keeps of the answer: its first limit bytes.
struct Kept {
    std::string* text;
    std::size_t limit;
};

size_t keepAnswer(char* bytes, size_t size, size_t count, void* to)
{
    Kept& kept = *static_cast<Kept*>(to);
    // With a limit of 100 and 90 bytes held, a block of 30 adds 10. The full 30 is still returned,
    // so that a long answer is cut and not turned into a failed transfer.
    const std::size_t room = kept.limit - std::min(kept.limit, kept.text->size());
    kept.text->append(bytes, std::min(room, size * count));
    return size * count;
}

// The body POSTed (its kind and id the headers'), signed with secret
// where there is one; answer, when given, receives the answer's body.
HookAction::Outcome post(const Hook& hook, const std::string& body, const std::string& kind, const std::string& id,
                         const std::string& secret, std::string* answer, std::size_t limit)
{
    // libcurl's global set-up must happen once, before the first handle, whichever thread comes
    // first.
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HookAction::Outcome outcome;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        outcome.detail = "no HTTP client";
        return outcome;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, ("X-Orva-Event: " + kind).c_str());
    headers = curl_slist_append(headers, ("X-Orva-Event-Id: " + id).c_str());
    if (!secret.empty())
        headers = curl_slist_append(headers, ("X-Orva-Signature: sha256=" + HookAction::signature(secret, body)).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, hook.url.c_str());
    // A URL of another scheme fails in curl_easy_perform() and ends as an error in the detail.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy the body, so it must live until the transfer is over; the same holds
    // for headers and kept. The size is given so that the length does not depend on a closing
    // zero.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(hook.timeoutSeconds) * 1000L);
    Kept kept{answer, limit};
    if (answer != nullptr) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepAnswer);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &kept);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    }
    if (!hook.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, hook.caFile.c_str());
    if (hook.insecure) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code == CURLE_OPERATION_TIMEDOUT) {
        outcome.result = HookAction::Result::TIMED_OUT;
        outcome.detail = "timed out after " + std::to_string(hook.timeoutSeconds) + " s";
    } else if (code != CURLE_OK) {
        // Redirects are not followed, so a 302 falls to the next branch and fails as "HTTP 302".
        outcome.detail = curl_easy_strerror(code);
    } else if (status < 200 || status > 299) {
        outcome.detail = "HTTP " + std::to_string(status);
    } else {
        outcome.result = HookAction::Result::OK;
    }
    return outcome;
}

}  // namespace

// A command gets the event twice, as variables and as one line on its input; the secret's file is
// not read for it. The event must be a JSON object, since value() throws on anything else.
HookAction::Outcome HookAction::deliver(const Hook& hook, const nlohmann::json& event)
{
    if (!hook.command.empty()) {
        std::vector<std::string> environment;
        for (const auto& [name, value] : environmentOf(event)) environment.push_back(name + "=" + value);
        return runCommand(hook, textOf(event) + "\n", environment, false, OUTPUT_LIMIT);
    }
    std::string secret;
    if (!hook.secretFile.empty()) {
        std::string why;
        if (!readSecret(hook.secretFile, secret, why)) return {Result::FAILED, why, {}};
    }
    return post(hook, textOf(event), event.value("event", std::string()), event.value("event_id", std::string()),
                secret, nullptr, OUTPUT_LIMIT);
}

// The signature covers the body without the line end a command receives after it, so a command
// that checks it must drop that last newline first.
HookAction::Outcome HookAction::ask(const Hook& hook, const std::string& kind, const std::string& body,
                                    std::size_t limit)
{
    std::string secret;
    if (!hook.secretFile.empty()) {
        std::string why;
        if (!readSecret(hook.secretFile, secret, why)) return {Result::FAILED, why, {}};
    }
    const std::string id = newEventId();
    if (hook.command.empty()) {
        std::string answer;
        Outcome outcome = post(hook, body, kind, id, secret, &answer, limit);
        // Filled on failure too, with an error page for instance, so the result must be looked at
        // before the output.
        outcome.output = std::move(answer);
        return outcome;
    }
    std::vector<std::string> environment{"ORVA_EVENT=" + kind, "ORVA_EVENT_ID=" + id};
    if (!secret.empty()) environment.push_back("ORVA_SIGNATURE=sha256=" + signature(secret, body));
    return runCommand(hook, body + "\n", environment, true, limit);
}

HookAction::Outcome HookAction::run(const Hook& hook, const orva3::session::Event& event)
{
    // Each call makes a new id. To send the same event again under its old id, call deliver() with
    // the same body.
    return deliver(hook, bodyOf(event, newEventId(), hook.isPre() ? PHASE_PRE : PHASE_POST));
}

std::string HookAction::newEventId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // No randomness to be had: the clock and a count, unique in this process.
        static std::atomic<unsigned long long> count{0};
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // The shift binds tighter than ^, so the process id fills the upper 32 bits and the count
        // starts in the lower: process 5 with count 1 gives 0x0000000500000001.
        const unsigned long long parts[2] = {static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL +
                                                 static_cast<unsigned long long>(now.tv_nsec),
                                             ++count ^ static_cast<unsigned long long>(getpid()) << 32};
        std::memcpy(bytes, parts, sizeof bytes);
    }
    // The form of a random UUID (version 4, RFC 4122's variant).
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF, and the digit is one
    // of 8, 9, a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char HEX[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        // Gives groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += HEX[bytes[i] >> 4];
        id += HEX[bytes[i] & 15];
    }
    return id;
}

nlohmann::json HookAction::bodyOf(const orva3::session::Event& event, const std::string& id, const char* phase)
{
    // The last argument turns exceptions off: a text that does not parse gives a value that is no
    // object, and the body then starts empty.
    nlohmann::json body = nlohmann::json::parse(orva3::session::toJson(event), nullptr, false);
    if (!body.is_object()) body = nlohmann::json::object();
    body["event_id"] = id;
    body["phase"] = phase;
    return body;
}

std::string HookAction::textOf(const nlohmann::json& body)
{
    // Bytes that are not valid UTF-8 are replaced, where dump() would throw by default. Line ends
    // inside strings are escaped, so the text stays a single line.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::map<std::string, std::string> HookAction::environmentOf(const nlohmann::json& body)
{
    // As orva3::session::toEnvironment names an event's fields.
    std::map<std::string, std::string> variables;
    for (const auto& [key, value] : body.items()) {
        std::string name = "ORVA_";
        // Only a to z change, whatever the locale: "event_id" becomes ORVA_EVENT_ID. A string
        // value goes in without its quotes, any other as its JSON text, such as 12 or true.
        for (char c : key) name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        variables[name] = value.is_string() ? value.get<std::string>() : value.dump();
    }
    return variables;
}

// HMAC-SHA256 as 64 lower-case hex digits, two for each of the 32 bytes, so 0x0A gives "0a".
std::string HookAction::signature(const std::string& secret, const std::string& body)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &length);
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 15];
    }
    return text;
}

bool HookAction::readSecret(const std::string& path, std::string& secret, std::string& why)
{
    // O_NOFOLLOW refuses a path whose last part is a symbolic link. The checks below use the open
    // descriptor, so they concern the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        why = "the secret's file cannot be read";
        return false;
    }
    Descriptor file{fd};
    struct stat facts {};
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        why = "the secret's file is no file";
        return false;
    }
    // Any permission for group or others refuses the file: 0640 leaves 040 and fails, while 0600
    // and 0400 leave 0 and pass.
    if ((facts.st_mode & 077) != 0) {
        why = "the secret's file may be read by others than its owner (it must be 0600)";
        return false;
    }
    secret.clear();
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && secret.size() < 65536) secret.append(buffer, got);
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    // A file of nothing but line ends is empty too, as they were stripped above. It must fail
    // here, because post() and ask() take an empty secret to mean no signature.
    if (secret.empty()) {
        why = "the secret's file is empty";
        return false;
    }
    return true;
}
