// GetModuleFileNameA keeps answering the path the program was started from
// after its file has been removed, as the removal wizard needs it to.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <win32/file.h>

#include "FileTestSupport.h"

extern char** environ;

namespace {

std::string moduleFileName() {
    char buffer[780];
    DWORD got = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return got == 0 ? std::string() : std::string(buffer);
}

}  // namespace

// The copy's side: removes its own file, then writes what the call answered
// before and after into the file the parent named.
TEST(GetModuleFileNameA, ProbeRemovesItsOwnFile) {
    const char* report = std::getenv("ORVA_MODULE_PROBE");
    if (report == nullptr) GTEST_SKIP() << "runs only as the child of another test";
    std::string before = moduleFileName();
    std::string own;
    bool removed = win32::toLinuxPath(before, own) && ::unlink(own.c_str()) == 0;
    std::string after = moduleFileName();
    FILE* out = std::fopen(report, "w");
    if (out == nullptr) _exit(3);
    std::fprintf(out, "%d\n%s\n%s\n", removed ? 1 : 0, before.c_str(), after.c_str());
    std::fclose(out);
    _exit(0);
}

class ModuleFileTest : public TempFolder {};

TEST_F(ModuleFileTest, AnswersTheStartedPathAfterTheFileWasRemoved) {
    // A copy of this test program, started from the temporary folder.
    std::error_code error;
    std::filesystem::copy_file("/proc/self/exe", lx("probe"), error);
    ASSERT_FALSE(error) << error.message();
    ::chmod(lx("probe").c_str(), 0755);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back("ORVA_MODULE_PROBE=" + lx("report"));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = lx("probe");
    std::string filter = "--gtest_filter=GetModuleFileNameA.ProbeRemovesItsOwnFile";
    char* argv[] = {program.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(exists("probe"));
    EXPECT_EQ(readFile("report"), "1\n" + win("probe") + "\n" + win("probe") + "\n");
}
