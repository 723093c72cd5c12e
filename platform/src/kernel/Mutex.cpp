// Named mutexes for the single-instance test.
//
// Each open handle of a named mutex holds a shared flock on a file in the
// user's runtime directory named after the mutex, so the mutex "exists" while
// any process (this one included) holds a handle to it. Whether a name is new
// is decided under an exclusive lock on one gate file: with the gate held, an
// exclusive try-lock on the name's file succeeds only when no handle is open
// anywhere. The files stay behind when the last handle closes (removing them
// would race with a process opening the same name); an empty file without a
// lock is a mutex that does not exist.
#include <win32/sync.h>
#include <win32/thread.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr DWORD kErrorFilenameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE

class MutexObject : public win32::HandleObject {
public:
    explicit MutexObject(int fd) : HandleObject(win32::HandleKind::Mutex), fd_(fd) {}
    ~MutexObject() override { closeFile(); }

    BOOL close() override {
        closeFile();
        return TRUE;
    }

    void takeOwnership() {
        std::lock_guard<std::mutex> guard(lock_);
        owner_ = GetCurrentThreadId();
        count_ = 1;
    }

    bool release() {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == 0 || owner_ != GetCurrentThreadId()) return false;
        if (--count_ == 0) owner_ = 0;
        return true;
    }

private:
    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_;  // -1 for a mutex without a name
    std::mutex lock_;
    DWORD owner_ = 0;
    DWORD count_ = 0;
};

bool isPrivateDirectory(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR, else /tmp/orva-<uid>, made private to the user; empty
// when neither is a directory only this user can reach.
std::string runtimeDirectory() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/' && isPrivateDirectory(xdg)) return xdg;
    std::string fallback = "/tmp/orva-" + std::to_string(getuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return isPrivateDirectory(fallback) ? fallback : std::string();
}

// The name as a file name: letters, digits, '_' and '-' stay, every other
// byte (Shift_JIS bytes included) becomes %XX.
std::string fileNameOf(const std::string& name) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "orva-mutex-";
    for (unsigned char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

int openLockFile(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int flockRetrying(int fd, int operation) {
    int result;
    do {
        result = flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The gate under which names are created and tested, held until the answer
// is closed; -1 with ERROR_ACCESS_DENIED when it cannot be had.
int takeGate(const std::string& directory) {
    int gate = openLockFile(directory + "/orva-mutex.gate");
    if (gate >= 0 && flockRetrying(gate, LOCK_EX) == 0) return gate;
    if (gate >= 0) ::close(gate);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
}

HANDLE registerMutex(int fd, BOOL initialOwner, bool created) {
    auto object = std::make_shared<MutexObject>(fd);
    if (initialOwner && created) object->takeOwnership();
    HANDLE handle = win32::registerHandle(object);
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    if (lpName == nullptr || lpName[0] == '\0') return registerMutex(-1, bInitialOwner, true);

    std::string fileName = fileNameOf(lpName);
    if (fileName.size() > 255) {
        SetLastError(kErrorFilenameTooLong);
        return nullptr;
    }
    std::string directory = runtimeDirectory();
    if (directory.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int gate = takeGate(directory);
    if (gate < 0) return nullptr;
    int fd = openLockFile(directory + "/" + fileName);
    bool created = false;
    bool held = false;
    if (fd >= 0) {
        created = flock(fd, LOCK_EX | LOCK_NB) == 0;
        // With the gate held nobody else converts or tests, so the shared
        // lock is granted at once in both cases.
        held = flockRetrying(fd, LOCK_SH) == 0;
    }
    ::close(gate);
    if (!held) {
        if (fd >= 0) ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return registerMutex(fd, bInitialOwner, created);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    if (lpName == nullptr || lpName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string fileName = fileNameOf(lpName);
    std::string directory = runtimeDirectory();
    if (fileName.size() > 255 || directory.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    int gate = takeGate(directory);
    if (gate < 0) return nullptr;
    // No O_CREAT: a name nobody ever opened has no file and does not exist.
    int fd = open((directory + "/" + fileName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    // With the gate held, an exclusive try-lock succeeds only when no handle
    // is open anywhere: then the mutex does not exist either.
    bool exists = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    bool held = exists && flockRetrying(fd, LOCK_SH) == 0;
    ::close(gate);
    if (!held) {
        if (fd >= 0) ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    HANDLE handle = registerMutex(fd, FALSE, false);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto mutex = win32::findHandleAs<MutexObject>(hMutex, win32::HandleKind::Mutex);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!mutex->release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
