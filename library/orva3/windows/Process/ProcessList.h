#pragma once
// The processes of the system, one Process per id. The removal wizard
// relies on it to tell whether the server program runs: it looks at the
// running processes (exit code 259) and at their first module path, the
// program file. Each process is opened with every right (PROCESS_ALL_ACCESS)
// when it can be; one that cannot be opened stays in the list without a
// handle (exit code all bits set, no module paths), so such a look passes
// it over. The list owns its objects: the pointers getProcesses answers
// stay valid until the next getProcesses, clear or the list's end.
#include <memory>
#include <vector>

#include "orva3/windows/Process/Process.h"

namespace orva3::windows {

class ProcessList : public orva3::Object {
public:
    ProcessList();
    ~ProcessList() override;
    ProcessList(const ProcessList&) = delete;
    ProcessList& operator=(const ProcessList&) = delete;

    // Destroys the objects (their handles closed); the count stays.
    void clear();
    // Lists at most count processes, replacing the previous list.
    std::vector<Process*> getProcesses(int count);
    int getProcessCount() const;

private:
    int processCount;
    std::vector<std::unique_ptr<Process>> processes;
};

}  // namespace orva3::windows
