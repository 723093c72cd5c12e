/*
 * Takes a snapshot of the system's process ids and opens one Process object per id. Callers
 * receive plain pointers while the unique_ptr vector keeps ownership, so taking a new snapshot
 * first destroys the objects of the one before.
 */
#include "orva3/windows/Process/ProcessList.h"

#include <new>
#include <win32/psapi.h>

namespace orva3::windows {

ProcessList::ProcessList() : processCount(0) {}

ProcessList::~ProcessList() { clear(); }

void ProcessList::clear() { processes.clear(); }

std::vector<Process*> ProcessList::getProcesses(int count) {
    clear();
    std::vector<DWORD> ids;
    try {
        ids.resize(count > 0 ? static_cast<size_t>(count) : 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    DWORD bytes = 0;
    if (EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) {
        // EnumProcesses reports the bytes it wrote, not a count: 40 bytes make 10 ids. It writes
        // no more than the buffer holds, which keeps the loop inside ids.
        processCount = static_cast<int>(bytes / sizeof(DWORD));
        for (int i = 0; i < processCount; ++i) {
            auto process = std::make_unique<Process>();
            process->open(ids[static_cast<size_t>(i)], PROCESS_ALL_ACCESS, TRUE);
            processes.push_back(std::move(process));
        }
    }
    std::vector<Process*> copy;
    for (const auto& process : processes) copy.push_back(process.get());
    return copy;
}

int ProcessList::getProcessCount() const { return processCount; }

}  // namespace orva3::windows
