#pragma once
// The folder a session is confined to, held open as a descriptor, and the
// one way to reach what lies below it: every name is resolved beneath that
// descriptor, never as a path the kernel would walk from "/" again.
//
// Why a descriptor: a path checked and then used by name can be changed in
// between (a folder swapped for a link that leads out), and the use then
// acts elsewhere. Here a place is found and used in one step: openat2 with
// RESOLVE_BENEATH when the kernel can confirm the whole path at once, else a
// walk one name at a time, each opened with O_NOFOLLOW relative to the folder
// found before it. The answer is a descriptor (of the place, or of the folder
// that holds its last name), so the operation that follows (openat,
// mkdirat, unlinkat, renameat2, fstatat) acts on what was found.
//
// Links: a link met on the way is followed by its text, never by the kernel:
// its target, relative to the folder that holds it or absolute, is worked out
// lexically against the root's real path; when it lies at or below the root
// (its real path, or the path it was opened by), the walk goes on from the
// root's descriptor with the names below the root, else the path is refused
// (EXDEV). At most MOST_LINKS links per resolution (ELOOP). No ".." is ever
// walked: client paths come resolved lexically, link targets are.
//
// Places and a fence: what a path resolves to is the place below the root
// its links lead to (resolve), and a fence set on the root judges that place
// before anything there is read, listed, written, changed or entered: the
// judgement is made in the walk that opens, on the folder it holds, so what
// is judged is what is then used (a link swapped meanwhile is met again and
// judged again). A look (O_PATH, a status) is not judged.
//
// Names are the disk's own (Linux, UTF-8), relative to the root, separated by
// "/": "" names the root itself. One object belongs to one thread at a time.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

namespace orva3::file {

class SharedFolder;

// A folder by identity, whatever its path.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity& other) const = default;
};

class RootDescriptor {
public:
    static constexpr int MOST_LINKS = 40;

    // What an open is for, as a fence judges it.
    enum class Use { LOOK, READ, LIST, WRITE, CHANGE, ENTER };
    // Asked with a place ("/" and the names below the root, no link in it)
    // and the use; false refuses the open (EACCES).
    using Fence = std::function<bool(const std::string& place, Use use)>;

    RootDescriptor() = default;
    ~RootDescriptor();
    // A copy holds the same descriptor (every root of one folder shares
    // one: SharedFolder), with a fence of its own from then on.
    RootDescriptor(const RootDescriptor& other);
    RootDescriptor& operator=(const RootDescriptor& other);
    RootDescriptor(RootDescriptor&& other) noexcept;
    RootDescriptor& operator=(RootDescriptor&& other) noexcept;

    // Holds the folder at the absolute Linux path as the root. False (and
    // nothing held) when it does not open as a folder; every resolution
    // then fails with ENOENT.
    bool open(const std::string& linuxPath);
    // Holds the folder found beneath outer at below (its names below
    // outer's root, links on the way and the last one followed while they
    // stay beneath it) as the root: a folder below a trusted one (a home
    // below the FTP root) is never reached by its path from "/", which a
    // local process could swap for a link between a check and an open.
    // False (nothing held) with errno as open(below) gives it, ENOTDIR for
    // what is no folder.
    bool openBeneath(const RootDescriptor& outer, const std::string& below);
    void close();
    bool isOpen() const;
    // The root's descriptor (O_PATH), -1 when none is held. Shared with
    // every other root of the same folder: never closed by the caller.
    int get() const;
    // The root's identity ({0, 0} when none is held).
    FolderIdentity identity() const;

    // What below names, opened with the flags (and the mode, with O_CREAT):
    // links on the way and the last name followed beneath the root. A
    // descriptor the caller closes, or -1 with errno: the kernel's answer
    // (ENOENT, ENOTDIR, EEXIST, EACCES, EISDIR...), EXDEV for a path that
    // leads out of the root, ELOOP past MOST_LINKS links.
    // use: what the open is for; anything but LOOK is judged by the fence
    // (when one is set) at the place the path resolves to.
    int open(const std::string& below, int flags, unsigned int mode = 0, Use use = Use::LOOK) const;
    // The folder (O_PATH) that holds below's last name, links on the way
    // followed beneath the root, and that name, not looked at: an
    // operation on the entry itself (remove it, rename it, make it) acts on
    // the name in that folder. -1 with errno as open; EBUSY for the root
    // itself, which no folder beneath the root holds.
    // use: a fence judges the entry's place (the holder's and the name)
    // before the holder is handed out for that use.
    int openHolder(const std::string& below, std::string& name, Use use = Use::LOOK) const;

    // The fence every judged open asks from now on (an empty one: none).
    void setFence(Fence fence);

    // Where below leads ("/" and names below the root): each link on the
    // way and at its end followed as open follows it, what is not there
    // (yet) kept by its names. False when it leads out of the root, loops,
    // or cannot be looked at.
    bool resolve(const std::string& below, std::string& place) const;

    // The kernel's one step: openat2 of below (names relative to folder)
    // with RESOLVE_BENEATH, links followed while they stay beneath the
    // folder. -1 with errno: EXDEV or ELOOP where the kernel would have to
    // leave the folder (an absolute link included), ENOSYS without openat2.
    // resolve: more RESOLVE_* flags (RESOLVE_NO_SYMLINKS: a link on the
    // way or at the end refused with ELOOP).
    static int openOnce(int folder, const std::string& below, int flags, unsigned int mode = 0,
                        unsigned long long resolve = 0);

    // Linux names below the root a path gives, "." and ".." resolved
    // lexically; false when it climbs above the root's place (an absolute
    // path not at or below the root).
    bool namesBelow(const std::string& absolutePath, std::string& below) const;

private:
    // Takes the descriptor and the path it was found by; the real path is
    // what the kernel says the descriptor is now.
    bool hold(int opened, const std::string& openedBy);
    // The walk when the kernel cannot confirm the path in one step (or a
    // fence asks where it leads). use and entry: see judged; resolved (when
    // given): nothing opened, the place the path leads to put there.
    int walk(const std::string& below, int flags, unsigned int mode, Use use, const std::string* entry,
             std::string* resolved) const;
    // An open judged by the fence: the place the path resolves to (with
    // entry, the name of an entry in that folder, after it) asked first.
    int judged(const std::string& below, int flags, unsigned int mode, Use use, const std::string* entry) const;
    bool fenced(Use use) const { return use != Use::LOOK && fence_ != nullptr; }

    // folder_'s descriptor, kept beside it for the many calls that use it.
    int descriptor_ = -1;
    std::shared_ptr<const SharedFolder> folder_;
    // The path the root was opened by, and its real path (links resolved),
    // both without a trailing "/" ("/" alone for the drive's root).
    std::string opened_;
    std::string real_;
    Fence fence_;
};

}  // namespace orva3::file
