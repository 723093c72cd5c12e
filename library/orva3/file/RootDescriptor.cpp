#include "orva3/file/RootDescriptor.h"

#include "orva3/file/SharedFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <vector>

namespace orva3::file {

namespace {

// Cleared when the kernel has no openat2 (before 5.6): the walk serves alone.
std::atomic<bool> kernelHasOpenat2{true};

// One descriptor, closed with the object.
class Held {
public:
    Held() = default;
    ~Held() { reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void reset(int next = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = next;
    }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// The names of a path, "." and empty names left out; ".." takes the name
// before it away. One that finds none climbs above the start: false, or,
// for an absolute path (atTop), it stays at "/" as the kernel takes it.
bool appendNames(const std::string& path, std::vector<std::string>& names, bool atTop = false)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name == "..") {
            if (names.empty() && !atTop) return false;
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    return true;
}

// The names of an absolute path ("/" alone has none).
std::vector<std::string> absoluteNames(const std::string& path)
{
    std::vector<std::string> names;
    appendNames(path, names, true);
    return names;
}

std::string joined(const std::vector<std::string>& names, std::size_t from = 0)
{
    std::string text;
    for (std::size_t i = from; i < names.size(); ++i) {
        if (!text.empty()) text += '/';
        text += names[i];
    }
    return text;
}

bool startsWith(const std::vector<std::string>& names, const std::vector<std::string>& base)
{
    if (names.size() < base.size()) return false;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (names[i] != base[i]) return false;
    }
    return true;
}

// The text of the link at name in folder ("" with a descriptor of the link
// itself); false with errno (EINVAL: no link there).
bool readLink(int folder, const char* name, std::string& target)
{
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = ::readlinkat(folder, name, buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) >= buffer.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

// A place as a fence is asked it: "/" and the names, then the entry's name.
std::string placeText(const std::vector<std::string>& names, const std::string* entry = nullptr)
{
    std::string place = "/" + joined(names);
    if (entry != nullptr) {
        if (place.size() > 1) place += '/';
        place += *entry;
    }
    return place;
}

bool isLinkDescriptor(int fd)
{
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

RootDescriptor::~RootDescriptor() { close(); }

RootDescriptor::RootDescriptor(const RootDescriptor& other)
    : descriptor_(other.descriptor_),
      folder_(other.folder_),
      opened_(other.opened_),
      real_(other.real_),
      fence_(other.fence_)
{
}

RootDescriptor& RootDescriptor::operator=(const RootDescriptor& other)
{
    if (this != &other) {
        descriptor_ = other.descriptor_;
        folder_ = other.folder_;
        opened_ = other.opened_;
        real_ = other.real_;
        fence_ = other.fence_;
    }
    return *this;
}

RootDescriptor::RootDescriptor(RootDescriptor&& other) noexcept
    : descriptor_(other.descriptor_),
      folder_(std::move(other.folder_)),
      opened_(std::move(other.opened_)),
      real_(std::move(other.real_)),
      fence_(std::move(other.fence_))
{
    other.descriptor_ = -1;
    other.opened_.clear();
    other.real_.clear();
}

RootDescriptor& RootDescriptor::operator=(RootDescriptor&& other) noexcept
{
    if (this != &other) {
        close();
        descriptor_ = other.descriptor_;
        folder_ = std::move(other.folder_);
        opened_ = std::move(other.opened_);
        real_ = std::move(other.real_);
        fence_ = std::move(other.fence_);
        other.descriptor_ = -1;
        other.opened_.clear();
        other.real_.clear();
    }
    return *this;
}

bool RootDescriptor::open(const std::string& linuxPath)
{
    close();
    if (linuxPath.empty() || linuxPath.front() != '/') {
        errno = ENOENT;
        return false;
    }
    const int opened = ::open(linuxPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return opened >= 0 && hold(opened, linuxPath);
}

bool RootDescriptor::openBeneath(const RootDescriptor& outer, const std::string& below)
{
    if (&outer == this) {
        RootDescriptor same(outer);
        return openBeneath(same, below);
    }
    close();
    const int opened = outer.open(below, O_PATH | O_DIRECTORY);
    if (opened < 0) return false;
    std::vector<std::string> names;
    appendNames(below, names);
    return hold(opened, outer.opened_ + (names.empty() || outer.opened_ == "/" ? "" : "/") + joined(names));
}

bool RootDescriptor::hold(int opened, const std::string& openedBy)
{
    // The place the descriptor holds as the kernel names it now, never the
    // text resolved again (which could lead elsewhere by then). It only
    // tells an absolute link's target apart: every walk starts from the
    // descriptor.
    std::vector<char> buffer(PATH_MAX);
    const std::string self = "/proc/self/fd/" + std::to_string(opened);
    const ssize_t length = ::readlink(self.c_str(), buffer.data(), buffer.size());
    std::string real;
    if (length > 0 && static_cast<std::size_t>(length) < buffer.size() && buffer[0] == '/') {
        real.assign(buffer.data(), static_cast<std::size_t>(length));
    } else {
        char* resolved = ::realpath(openedBy.c_str(), nullptr);
        if (resolved == nullptr) {
            ::close(opened);
            return false;
        }
        real = resolved;
        std::free(resolved);
    }
    // Every root of the same folder holds one descriptor between them: the
    // one just opened proves which folder the path names now, and is given
    // up for the one already held when that is the same.
    folder_ = SharedFolder::adopt(opened);
    descriptor_ = folder_->get();
    opened_ = "/" + joined(absoluteNames(openedBy));
    real_ = "/" + joined(absoluteNames(real));
    return true;
}

void RootDescriptor::close()
{
    folder_.reset();
    descriptor_ = -1;
    opened_.clear();
    real_.clear();
}

bool RootDescriptor::isOpen() const { return descriptor_ >= 0; }

int RootDescriptor::get() const { return descriptor_; }

FolderIdentity RootDescriptor::identity() const
{
    struct stat status;
    if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0) return {};
    return {status.st_dev, status.st_ino};
}

bool RootDescriptor::namesBelow(const std::string& absolutePath, std::string& below) const
{
    const std::vector<std::string> names = absoluteNames(absolutePath);
    for (const std::string* base : {&real_, &opened_}) {
        if (base->empty()) continue;
        const std::vector<std::string> baseNames = absoluteNames(*base);
        if (startsWith(names, baseNames)) {
            below = joined(names, baseNames.size());
            return true;
        }
    }
    return false;
}

int RootDescriptor::openOnce(int folder, const std::string& below, int flags, unsigned int mode,
                             unsigned long long resolve)
{
    if (!kernelHasOpenat2.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    // openat2 refuses with O_PATH the flags open(2) ignores beside it.
    if ((flags & O_PATH) != 0) flags &= O_PATH | O_DIRECTORY | O_NOFOLLOW;
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    // The kernel refuses a mode without O_CREAT.
    if ((flags & O_CREAT) != 0) how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | resolve;
    const long opened = ::syscall(SYS_openat2, folder, below.empty() ? "." : below.c_str(), &how, sizeof how);
    if (opened < 0) {
        if (errno == ENOSYS) kernelHasOpenat2.store(false, std::memory_order_relaxed);
        return -1;
    }
    return static_cast<int>(opened);
}

int RootDescriptor::open(const std::string& below, int flags, unsigned int mode, Use use) const
{
    if (descriptor_ < 0) {
        errno = ENOENT;
        return -1;
    }
    if (fenced(use)) return judged(below, flags, mode, use, nullptr);
    // Most paths in one step. The kernel refuses what it cannot confirm
    // without looking further (a link that leads out, an absolute link even
    // back inside, a rename racing a ".."): the walk decides those.
    const int opened = openOnce(descriptor_, below, flags, mode);
    if (opened >= 0) return opened;
    if (errno != EXDEV && errno != ELOOP && errno != EAGAIN && errno != ENOSYS) return -1;
    return walk(below, flags, mode, Use::LOOK, nullptr, nullptr);
}

int RootDescriptor::judged(const std::string& below, int flags, unsigned int mode, Use use,
                           const std::string* entry) const
{
    // A path with no link on its way is where its names say: judged by
    // them, then opened with no link allowed, so that one put there
    // meanwhile (or one there all along) sends it the long way, where each
    // link is followed by the walk and the place it reaches is judged.
    std::vector<std::string> names;
    if (appendNames(below, names) && fence_(placeText(names, entry), use)) {
        const int opened = openOnce(descriptor_, below, flags, mode, RESOLVE_NO_SYMLINKS);
        if (opened >= 0) return opened;
        if (errno != EXDEV && errno != ELOOP && errno != EAGAIN && errno != ENOSYS) return -1;
    }
    return walk(below, flags, mode, use, entry, nullptr);
}

int RootDescriptor::openHolder(const std::string& below, std::string& name, Use use) const
{
    const std::size_t slash = below.find_last_of('/');
    name = slash == std::string::npos ? below : below.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        errno = EBUSY;
        return -1;
    }
    const std::string folder = slash == std::string::npos ? std::string() : below.substr(0, slash);
    if (descriptor_ >= 0 && fenced(use)) return judged(folder, O_PATH | O_DIRECTORY, 0, use, &name);
    return open(folder, O_PATH | O_DIRECTORY);
}

void RootDescriptor::setFence(Fence fence) { fence_ = std::move(fence); }

bool RootDescriptor::resolve(const std::string& below, std::string& place) const
{
    if (descriptor_ < 0) {
        errno = ENOENT;
        return false;
    }
    // With no link on the way the names are the place: the kernel says so
    // in one step, or stops at a name that is not there (or is no folder),
    // below which nothing leads anywhere else.
    const int opened = openOnce(descriptor_, below, O_PATH, 0, RESOLVE_NO_SYMLINKS);
    if (opened >= 0 || errno == ENOENT || errno == ENOTDIR || errno == EACCES) {
        if (opened >= 0) ::close(opened);
        std::vector<std::string> names;
        if (!appendNames(below, names)) return false;
        place = placeText(names);
        return true;
    }
    if (errno != EXDEV && errno != ELOOP && errno != EAGAIN && errno != ENOSYS) return false;
    return walk(below, O_PATH, 0, Use::LOOK, nullptr, &place) >= 0;
}

int RootDescriptor::walk(const std::string& below, int flags, unsigned int mode, Use use, const std::string* entry,
                         std::string* resolved) const
{
    const bool judging = fenced(use);
    std::vector<std::string> start;
    if (!appendNames(below, start)) {
        errno = EXDEV;
        return -1;
    }
    std::deque<std::string> pending(start.begin(), start.end());
    // The folder reached (none held: the root) and its names below the root.
    Held held;
    std::vector<std::string> place;
    int links = 0;
    const auto folder = [&]() { return held.get() >= 0 ? held.get() : descriptor_; };
    // The walk goes on where the link's text leads, from the root again.
    const auto follow = [&](const std::string& target) {
        if (++links > MOST_LINKS) {
            errno = ELOOP;
            return false;
        }
        std::string where = target;
        if (target.empty() || target.front() != '/') where = real_ + "/" + joined(place) + "/" + target;
        std::string rest;
        std::vector<std::string> names;
        if (target.empty() || !namesBelow(where, rest) || !appendNames(rest, names)) {
            errno = EXDEV;
            return false;
        }
        pending.insert(pending.begin(), names.begin(), names.end());
        held.reset();
        place.clear();
        return true;
    };
    // A link gone between the look and its read: its name is looked at
    // again, counted against the links' bound (a swap kept up ends there).
    const auto lookAgain = [&](const std::string& name) {
        if (++links > MOST_LINKS) {
            errno = ELOOP;
            return false;
        }
        pending.push_front(name);
        return true;
    };
    // What is not there (yet) is where its names say, below what was found.
    const auto missing = [&](const std::string& name) {
        place.push_back(name);
        place.insert(place.end(), pending.begin(), pending.end());
        *resolved = placeText(place);
        return 0;
    };
    for (;;) {
        if (pending.empty()) {
            if (resolved != nullptr) {
                *resolved = placeText(place);
                return 0;
            }
            if (judging && !fence_(placeText(place, entry), use)) {
                errno = EACCES;
                return -1;
            }
            return ::openat(folder(), ".", flags | O_CLOEXEC, mode);
        }
        const std::string name = pending.front();
        pending.pop_front();
        std::string target;
        if (!pending.empty()) {
            // A folder on the way: a link opens as no folder here.
            const int next = ::openat(folder(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0) {
                held.reset(next);
                place.push_back(name);
                continue;
            }
            if (errno != ENOTDIR) return resolved != nullptr && errno == ENOENT ? missing(name) : -1;
            if (!readLink(folder(), name.c_str(), target)) {
                if (errno == EINVAL) {
                    if (resolved != nullptr) return missing(name);
                    errno = ENOTDIR;
                }
                return -1;
            }
            if (!follow(target)) return -1;
            continue;
        }
        if (resolved != nullptr || judging) {
            // The last name: a link there is followed before anything is
            // judged, so that the place judged is where the open lands; one
            // put there after this look makes the open below fail with
            // ELOOP and is followed then.
            struct stat status;
            if (::fstatat(folder(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
                // A new file's name is taken by the link, whatever it leads
                // to (open(2) with O_EXCL follows none).
                if (resolved == nullptr && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
                    errno = EEXIST;
                    return -1;
                }
                if (!readLink(folder(), name.c_str(), target)) {
                    if (errno != EINVAL || !lookAgain(name)) return -1;
                    continue;
                }
                if (!follow(target)) return -1;
                continue;
            }
            if (resolved != nullptr) return missing(name);
            place.push_back(name);
            const bool admitted = fence_(placeText(place, entry), use);
            place.pop_back();
            if (!admitted) {
                errno = EACCES;
                return -1;
            }
        }
        // The last name, never followed by the kernel.
        const int opened = ::openat(folder(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (opened >= 0) {
            // O_PATH with O_NOFOLLOW opens a link itself.
            if ((flags & O_PATH) == 0 || !isLinkDescriptor(opened)) return opened;
            const bool read = readLink(opened, "", target);
            ::close(opened);
            if (!read || !follow(target)) return -1;
            continue;
        }
        const int error = errno;
        // A link there: ELOOP, or ENOTDIR when a folder was asked for.
        if (error != ELOOP && !(error == ENOTDIR && (flags & O_DIRECTORY) != 0)) return -1;
        if (!readLink(folder(), name.c_str(), target)) {
            if (errno != EINVAL) return -1;
            if (error == ENOTDIR) {
                errno = ENOTDIR;
                return -1;
            }
            if (!lookAgain(name)) return -1;
            continue;
        }
        if (!follow(target)) return -1;
    }
}

}  // namespace orva3::file
