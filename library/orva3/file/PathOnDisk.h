#pragma once
// What a path is on disk, beyond its text: where it really leads once
// symbolic links are followed, and whether a directory may be entered. The
// Win32 path calls answer neither, so these two look at the disk itself.
#include <functional>
#include <string>

namespace orva3::file {

class PathOnDisk {
public:
    PathOnDisk() = delete;

    // The place a path (Win32 form, Shift_JIS) leads to: its deepest part that
    // exists, with every symbolic link followed, then the parts below it that
    // do not exist yet. A link that leads nowhere counts as existing, so it
    // cannot be followed into a place not checked. False when the path has no
    // form on disk (not Shift_JIS, another drive) or its existing part cannot
    // be resolved (a dangling or looping link, no right to look).
    static bool realPlace(const std::string& path, std::string& place);

    // True when the kernel confirms that path, resolved from the folder
    // base (both Win32 form, path below base in its text), exists and never
    // leaves base on the way: one open of base and one openat2 with
    // RESOLVE_BENEATH, no walk of either path. False means "not confirmed":
    // missing, leaving base, an absolute link even back inside, a kernel
    // without openat2; the caller then looks with realPlace. So a true
    // answer is one realPlace and isWithin would give too.
    static bool isConfirmedBeneath(const std::string& base, const std::string& path);
    // The same step, opening: a descriptor of what path names, opened with
    // the open flags given (O_PATH to test and fstat, O_RDONLY to read,
    // O_CREAT with mode to create) that the caller closes; -1 where
    // isConfirmedBeneath would answer false, with errno: the kernel's answer
    // (ENOENT, EEXIST, EACCES, ...), EXDEV or ELOOP for a path that leaves
    // base on the way (an absolute link included), ENOSYS without openat2.
    // One descriptor can serve the existence test, the size and the
    // transfer of a file, so that none of them resolves the path again.
    static int openBeneath(const std::string& base, const std::string& path, int flags, unsigned int mode = 0);

    // True when place lies at or below the place base (both from realPlace).
    static bool isWithin(const std::string& place, const std::string& base);

    // True when the process may enter the directory at the path.
    static bool canEnter(const std::string& path);

    // True when another mount begins at the folder: its device differs from
    // its parent's, or the system names it the root of a mount (a folder
    // bind-mounted from the same file system keeps its device number). A
    // folder whose status cannot be read counts as one, so that nothing
    // walks into what it cannot tell apart. The path itself is not followed
    // when it is a link.
    static bool isMountPoint(const std::string& path);

    // Removes the directory at the path when it is empty. Never a link,
    // whatever it leads to (RemoveDirectoryA removes a link to a directory
    // as Win32 does), and never a mount point.
    static bool removeEmptyDirectory(const std::string& path);

    // What the process may do with the file or directory at the path (links
    // followed), as a set of the bits below: read it (a directory: list
    // it), write it (a directory: add and remove names in it), enter it (a
    // directory). As the file calls decide: a file whose owner may not
    // write it is written by nobody, one nobody may read is read by nobody,
    // root included. 0 when the path has no form on disk or is not there.
    static constexpr int MAY_READ = 1;
    static constexpr int MAY_WRITE = 2;
    static constexpr int MAY_ENTER = 4;
    static int allowedAccess(const std::string& path);
    // The same for an entry whose status (mode: st_mode) is known: mayAccess
    // answers faccessat's test for R_OK, W_OK or X_OK.
    static int allowedAccessOf(unsigned int mode, const std::function<bool(int how)>& mayAccess);
};

}  // namespace orva3::file
