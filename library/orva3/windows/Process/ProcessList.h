#pragma once
// The processes of the system, one Process per id, each opened with every
// right (PROCESS_ALL_ACCESS) when it can be. A process that cannot be
// opened stays in the list without a handle: its exit code is all bits set
// and it has no module paths, so a caller looking for running processes
// (exit code 259) passes it over. The list owns its objects: the pointers
// getProcesses answers stay valid until the next getProcesses, clear or the
// list's end.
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
