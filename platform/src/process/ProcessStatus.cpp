// The process-status calls on /proc: the running processes, and the modules
// of one of them (its program file, then the shared objects with code mapped
// into it, each known by the lowest address it is mapped at).
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <win32/path.h>
#include <win32/psapi.h>

#include "ProcessObject.h"

namespace {

struct Module {
    std::uintptr_t base = 0;
    std::string path;  // Linux path
};

// /proc shows a file removed while mapped with this suffix.
std::string withoutDeletedMark(std::string path) {
    static const std::string mark = " (deleted)";
    if (path.size() > mark.size() && path.compare(path.size() - mark.size(), mark.size(), mark) == 0)
        path.resize(path.size() - mark.size());
    return path;
}

bool programFileOf(pid_t pid, std::string& path) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::vector<char> buffer(4096);
    ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return false;
    path = withoutDeletedMark(std::string(buffer.data(), static_cast<size_t>(length)));
    return true;
}

// The program file first, then the other files with code, by address.
bool modulesOf(pid_t pid, std::vector<Module>& modules) {
    std::string program;
    if (!programFileOf(pid, program)) return false;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    if (!maps) return false;
    std::map<std::string, std::uintptr_t> lowest;
    std::map<std::string, bool> hasCode;
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode;
        if (!(fields >> range >> permissions >> offset >> device >> inode)) continue;
        std::string path;
        std::getline(fields >> std::ws, path);
        if (path.empty() || path[0] != '/') continue;
        path = withoutDeletedMark(path);
        std::uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        auto found = lowest.find(path);
        if (found == lowest.end() || start < found->second) lowest[path] = start;
        if (permissions.size() > 2 && permissions[2] == 'x') hasCode[path] = true;
    }
    modules.clear();
    modules.push_back({lowest.count(program) ? lowest[program] : 1, program});
    std::vector<Module> others;
    for (const auto& [path, start] : lowest)
        if (path != program && hasCode.count(path)) others.push_back({start, path});
    std::sort(others.begin(), others.end(), [](const Module& a, const Module& b) { return a.base < b.base; });
    modules.insert(modules.end(), others.begin(), others.end());
    return true;
}

// The modules the calling thread's last EnumProcessModules found. Naming
// them one by one (GetModuleFileNameExA per module, as a walk over every
// process's modules does) then reads the process's memory map once, not once
// per module: on a busy machine that walk would read millions of lines.
struct Enumerated {
    std::weak_ptr<win32::process::ProcessState> process;
    std::vector<Module> modules;
};
thread_local Enumerated lastEnumerated;

// The state of a process that still runs; null (last error set) otherwise.
std::shared_ptr<win32::process::ProcessState> runningState(HANDLE process) {
    auto state = win32::process::stateOf(process);
    if (!state || state->hasEnded()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return state;
}

}  // namespace

BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded) {
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::vector<DWORD> ids;
    while (dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (!*name || std::strspn(name, "0123456789") != std::strlen(name)) continue;
        ids.push_back(static_cast<DWORD>(std::stoul(name)));
    }
    ::closedir(proc);
    std::sort(ids.begin(), ids.end());
    size_t fit = std::min<size_t>(ids.size(), cb / sizeof(DWORD));
    if (lpidProcess) std::copy(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(fit), lpidProcess);
    if (lpcbNeeded) *lpcbNeeded = static_cast<DWORD>(fit * sizeof(DWORD));
    return TRUE;
}

BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded) {
    auto state = runningState(hProcess);
    if (!state) return FALSE;
    std::vector<Module> modules;
    if (!modulesOf(state->pid(), modules)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    lastEnumerated = Enumerated{state, modules};
    size_t fit = std::min<size_t>(modules.size(), cb / sizeof(HMODULE));
    for (size_t i = 0; lphModule && i < fit; ++i) lphModule[i] = reinterpret_cast<HMODULE>(modules[i].base);
    if (lpcbNeeded) *lpcbNeeded = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    return TRUE;
}

DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    lpFilename[0] = 0;
    auto state = runningState(hProcess);
    if (!state) return 0;
    auto wanted = reinterpret_cast<std::uintptr_t>(hModule);
    auto byBase = [wanted](const Module& m) { return m.base == wanted; };
    std::string linuxPath;
    if (!hModule) {
        // The program file: its link, without the memory map.
        if (!programFileOf(state->pid(), linuxPath)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    } else {
        const std::vector<Module>* modules = &lastEnumerated.modules;
        std::vector<Module> fresh;
        if (lastEnumerated.process.lock() != state || std::none_of(modules->begin(), modules->end(), byBase)) {
            if (!modulesOf(state->pid(), fresh)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
            modules = &fresh;
        }
        auto module = std::find_if(modules->begin(), modules->end(), byBase);
        if (module == modules->end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        linuxPath = module->path;
    }
    std::string path;
    if (!win32::fromLinuxPath(linuxPath, path)) return 0;
    size_t copied = std::min<size_t>(path.size(), nSize - 1);
    std::memcpy(lpFilename, path.data(), copied);
    lpFilename[copied] = 0;
    if (copied < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(copied);
}
