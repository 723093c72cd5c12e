/*
 * Runs a program without a shell and turns what it wrote into a short text for a page. run() joins
 * the tool's two output streams in one pipe, reads it to its end and then collects the exit
 * status; said() takes that output, keeps its last lines and converts them from UTF-8.
 */
#include "SystemTool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <win32/codepage.h>

extern char** environ;

namespace {

// Lines and bytes of a tool's message shown on a page.
constexpr std::size_t SAID_LINES = 2;
constexpr std::size_t SAID_BYTES = 240;

}  // namespace

SystemTool::Result SystemTool::run(const std::vector<std::string>& words)
{
    Result result;
    if (words.empty()) return result;
    std::vector<char*> argv;
    // argv borrows the characters of words, which the caller keeps alive until run() returns.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int pipe[2];
    // O_CLOEXEC closes both pipe ends when the tool starts; the copies made as 1 and 2 do not
    // carry the flag and stay open.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Our own write end is closed before the reading starts: as long as it stayed open, read()
    // would not report the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe[0]);
    int status = 0;
    // The wait comes after the pipe is drained, because a tool that fills the pipe blocks until
    // somebody reads.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string SystemTool::said(const std::string& output)
{
    // The last lines: a tool says what went wrong last (systemctl's
    // "Created symlink" comes before the job that failed).
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    std::string text;
    // Of five lines the loop starts at index 3 and joins the last two with a space.
    for (std::size_t i = lines.size() > SAID_LINES ? lines.size() - SAID_LINES : 0; i < lines.size(); ++i)
        text += (text.empty() ? "" : " ") + lines[i];
    // Character by character, so that one without a Shift_JIS form costs
    // only itself.
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        // The lead byte gives the UTF-8 length: 0xE3 opens a character of three bytes, so i moves
        // on by three.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        std::string converted;
        // The limit counts converted bytes: at 239 a two-byte character is left out, though a
        // one-byte character after it still fits.
        if (win32::cp932::fromUtf8(std::string_view(text).substr(i, length), converted) &&
            shown.size() + converted.size() <= SAID_BYTES)
            shown += converted;
        i += length;
    }
    return shown;
}
