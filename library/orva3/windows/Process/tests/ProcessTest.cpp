// Process and ProcessList: what the removal wizard reads of the running
// processes and what the launcher does to start the setup wizard.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <win32/file.h>
#include <win32/path.h>

#include "orva3/windows/Process/Process.h"
#include "orva3/windows/Process/ProcessList.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::Process;
using orva3::windows::ProcessList;

namespace {

std::string ownProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

// Open descriptors of this process: process handles hold one each.
int openDescriptors() {
    int count = 0;
    // The tally includes the entries "." and ".." and the descriptor opendir itself holds. Those
    // extras are the same in each call, so only the difference between two calls means something.
    DIR* fds = opendir("/proc/self/fd");
    while (fds && readdir(fds)) ++count;
    if (fds) closedir(fds);
    return count;
}

// Opens the protected handles and ids to the tests. setProcessId changes only the id that windows
// are matched against; no process is opened for it.
struct Peek : Process {
    HANDLE process() const { return processHandle; }
    HANDLE thread() const { return threadHandle; }
    DWORD thread_id() const { return threadId; }
    void setProcessId(DWORD id) { processId = id; }
};

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A folder with a script that writes its working directory, then waits a
// moment so that it is still running when the test looks.
struct Scripts {
    std::string posix, windows;
    Scripts() {
        // mkdtemp writes the unique name over the X characters, so this must be a writable array,
        // not a pointer to a literal.
        char name[] = "/tmp/orva-process-XXXXXX";
        posix = mkdtemp(name);
        // Both strings name the same folder: the file calls here use posix, while Process is given
        // the windows spelling.
        win32::fromLinuxPath(posix, windows);
        std::filesystem::create_directory(posix + "/work");
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before it is made executable and run.
        std::ofstream(posix + "/pwd") << "#!/bin/sh\npwd > \"$HOME_OUT\"\nsleep 0.2\n";
        chmod((posix + "/pwd").c_str(), 0755);
    }
    ~Scripts() { std::filesystem::remove_all(posix); }
};

}  // namespace

TEST(ProcessObject, AFreshObjectHoldsNothing) {
    Peek p;
    EXPECT_EQ(p.getExitCode(), 0xFFFFFFFFu);
    EXPECT_TRUE(p.getModulePaths().empty());
    EXPECT_FALSE(p.close());
    EXPECT_EQ(p.getProcessId(), 0u);
    EXPECT_EQ(p.getMainWindow(), nullptr);
    // Id 0 cannot be opened, so the object has to stay detached.
    EXPECT_FALSE(p.open(0, PROCESS_ALL_ACCESS, TRUE));
    EXPECT_EQ(p.getProcessId(), 0u) << "a failed open keeps the id";
}

TEST(ProcessObject, AnOpenedProcessGivesItsProgramFileFirstAndRuns) {
    Process self;
    ASSERT_TRUE(self.open(GetCurrentProcessId(), PROCESS_ALL_ACCESS, TRUE));
    EXPECT_EQ(self.getExitCode(), static_cast<DWORD>(STILL_ACTIVE));
    std::vector<std::string> paths = self.getModulePaths();
    // More than one path is expected because the program file is followed by the libraries loaded
    // with it.
    ASSERT_GT(paths.size(), 1u);
    EXPECT_EQ(paths.front(), ownProgram());
    EXPECT_TRUE(self.close());
    EXPECT_FALSE(self.close());
    EXPECT_EQ(self.getExitCode(), 0xFFFFFFFFu);
}

TEST(ProcessObject, ModuleDirectoryIsTheProgramsFolderWithItsBackslash) {
    std::string program = ownProgram();
    std::string folder = Process::getModuleDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(program.substr(0, folder.size()), folder);
    EXPECT_EQ(program.find('\\', folder.size()), std::string::npos);
}

TEST(ProcessObject, StartRunsTheProgramInItsDirectoryAndCreateReleasesTheLastOne) {
    Scripts s;
    // Set before start, because the child receives this process's environment and its script reads
    // HOME_OUT to know where to write.
    setenv("HOME_OUT", (s.posix + "/out.txt").c_str(), 1);
    Peek p;
    int before = openDescriptors();
    // On a desktop of its own the wait for input counts as ready at once.
    ASSERT_NE(p.start(s.windows + "\\pwd", "", s.windows + "\\work\\", INFINITE), 0);
    EXPECT_NE(p.process(), nullptr);
    EXPECT_NE(p.thread(), nullptr);
    EXPECT_NE(p.getProcessId(), 0u);
    EXPECT_EQ(p.getMainWindow(), nullptr) << "the child's windows are not this process's";
    // The output file can be read only after the script has ended; the wait is limited to 20
    // seconds so that a hanging child fails the test.
    ASSERT_EQ(WaitForSingleObject(p.process(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(firstLine(s.posix + "/out.txt"), s.posix + "/work");

    // A second start first lets go of the first process's handles.
    ASSERT_NE(p.start(s.windows + "\\pwd", "", "", INFINITE), 0);
    // No close came between the two starts. With both processes still held the difference would be
    // 2, so 1 shows that create let go of the first.
    EXPECT_EQ(openDescriptors(), before + 1) << "one process held, the first released";
    // The second run overwrites the first run's output, so the file must not be read before this
    // child has ended too.
    ASSERT_EQ(WaitForSingleObject(p.process(), 20000), WAIT_OBJECT_0);
    std::string moduleFolder;
    ASSERT_TRUE(win32::toLinuxPath(Process::getModuleDirectory(), moduleFolder));
    EXPECT_EQ(firstLine(s.posix + "/out.txt"), moduleFolder) << "an empty directory: the running program's folder";

    EXPECT_TRUE(p.close());
    EXPECT_EQ(p.thread_id(), 0u);
    EXPECT_FALSE(p.close());
    // Starting a file that does not exist has to answer 0, and the object is already detached at
    // this point.
    EXPECT_EQ(p.start(s.windows + "\\missing", "", "", INFINITE), 0);
    unsetenv("HOME_OUT");
}

struct EnumWindowTest : toolkit::Fixture {};

TEST_F(EnumWindowTest, TheFirstWindowOfTheProcessBecomesItsMainWindow) {
    HWND mine = toolkit::makeHost();
    toolkit::Closer closer;
    Peek p;
    // Any id other than this process's own will do here: it makes the window made above count as
    // foreign.
    p.setProcessId(GetCurrentProcessId() + 1);
    EXPECT_EQ(p.enumWindow(mine), 1);
    EXPECT_EQ(p.getMainWindow(), nullptr);
    EXPECT_EQ(p.findMainWindow(), nullptr) << "no window of that process: the walk comes back empty";
    p.setProcessId(GetCurrentProcessId());
    // With the matching id the same window now answers 0, which ends an enumeration, and is stored
    // as the main window.
    EXPECT_EQ(p.enumWindow(mine), 0);
    EXPECT_EQ(p.getMainWindow(), mine);
    EXPECT_EQ(p.findMainWindow(), mine);
    EXPECT_FALSE(Process::enumWindowsProc(mine, 0)) << "no object stops the walk";
}

TEST(ProcessListTest, ListsTheRunningProcessesAndReleasesThemWithTheList) {
    int before = openDescriptors();
    {
        // The inner scope ends the list before the last descriptor count, so that count sees the
        // effect of the destructor.
        ProcessList list;
        std::vector<Process*> processes = list.getProcesses(2048);
        EXPECT_EQ(static_cast<int>(processes.size()), list.getProcessCount());
        Process* self = nullptr;
        for (Process* p : processes)
            if (p->getProcessId() == GetCurrentProcessId()) self = p;
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->getExitCode(), static_cast<DWORD>(STILL_ACTIVE));
        EXPECT_EQ(self->getModulePaths().front(), ownProgram());
        // At least this process was opened, so the list holds one or more descriptors while it
        // lives.
        EXPECT_GT(openDescriptors(), before);

        // A count of 1 gives a buffer for a single id. The call also destroys the earlier objects,
        // so self and the pointers in processes must not be used after it.
        EXPECT_EQ(list.getProcesses(1).size(), 1u) << "no more than asked for";
        EXPECT_EQ(list.getProcessCount(), 1);
    }
    EXPECT_EQ(openDescriptors(), before) << "the list's end closed every handle";
}
