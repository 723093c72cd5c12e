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
// Names are the disk's own (Linux, UTF-8), relative to the root, separated by
// "/": "" names the root itself. One object belongs to one thread at a time.
#include <sys/types.h>

#include <string>

namespace orva3::file {

// A folder by identity, whatever its path.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity& other) const = default;
};

class RootDescriptor {
public:
    static constexpr int MOST_LINKS = 40;

    RootDescriptor() = default;
    ~RootDescriptor();
    // A copy holds a descriptor of its own for the same folder.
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
    // The root's descriptor (O_PATH), -1 when none is held.
    int get() const;
    // The root's identity ({0, 0} when none is held).
    FolderIdentity identity() const;

    // What below names, opened with the flags (and the mode, with O_CREAT):
    // links on the way and the last name followed beneath the root. A
    // descriptor the caller closes, or -1 with errno: the kernel's answer
    // (ENOENT, ENOTDIR, EEXIST, EACCES, EISDIR...), EXDEV for a path that
    // leads out of the root, ELOOP past MOST_LINKS links.
    int open(const std::string& below, int flags, unsigned int mode = 0) const;
    // The folder (O_PATH) that holds below's last name, links on the way
    // followed beneath the root, and that name, not looked at: an
    // operation on the entry itself (remove it, rename it, make it) acts on
    // the name in that folder. -1 with errno as open; EBUSY for the root
    // itself, which no folder beneath the root holds.
    int openHolder(const std::string& below, std::string& name) const;

    // The kernel's one step: openat2 of below (names relative to folder)
    // with RESOLVE_BENEATH, links followed while they stay beneath the
    // folder. -1 with errno: EXDEV or ELOOP where the kernel would have to
    // leave the folder (an absolute link included), ENOSYS without openat2.
    static int openOnce(int folder, const std::string& below, int flags, unsigned int mode = 0);

    // Linux names below the root a path gives, "." and ".." resolved
    // lexically; false when it climbs above the root's place (an absolute
    // path not at or below the root).
    bool namesBelow(const std::string& absolutePath, std::string& below) const;

private:
    // Takes the descriptor and the path it was found by; the real path is
    // what the kernel says the descriptor is now.
    bool hold(int opened, const std::string& openedBy);
    // The walk when the kernel cannot confirm the path in one step.
    int walk(const std::string& below, int flags, unsigned int mode) const;

    int descriptor_ = -1;
    // The path the root was opened by, and its real path (links resolved),
    // both without a trailing "/" ("/" alone for the drive's root).
    std::string opened_;
    std::string real_;
};

}  // namespace orva3::file
