#pragma once
// Static wrappers of the Win32 file, path and file-security calls.
//
// Paths are Shift_JIS texts handed to the ANSI calls as they are: absolute or
// relative to the process's current directory, "\" or "/" separators. Every
// function answers false, the empty text or an empty record on failure and
// keeps no error code. No state: any thread may call any of them; relative
// paths depend on the process-wide current directory at the time of the call.
//
// The calls that build records of orva3::data (an open file's times, a
// file's access-control list) are UtilityFileRecords', in the data library:
// the core includes nothing of the layers above it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <win32/types.h>

#include "orva3/type/DateTime.h"

namespace orva3 {

class UtilityFile {
public:
    UtilityFile() = delete;

    // The part behind the last "\" or "/" (never the second byte of a
    // double-byte character); the whole path when it has neither.
    static std::string getFileName(const std::string& path);

    // A file or directory is there.
    static bool exists(const std::string& path);
    // The same test as exists: a plain file answers true as well.
    static bool existsDirectory(const std::string& path);
    static bool isDirectory(const std::string& path);
    static bool isRelative(const std::string& path);
    // "\", a drive root such as "C:\", or a network share root.
    static bool isRoot(const std::string& path);
    // The trimmed path's second character is ":" (nothing else is checked).
    static bool hasDrive(const std::string& path);

    // "." and ".." resolved lexically; the empty text on failure.
    static std::string canonicalize(const std::string& path);
    // Absolute against the process's current directory; empty on failure.
    static std::string getFullPath(const std::string& path);
    static std::string getCurrentDirectory();
    // Every "\" to "/", skipping the second byte of a double-byte character.
    static std::string replaceBackslash(const std::string& path);
    // Byte by byte: every 0x5C becomes "/", trail bytes included.
    static std::string toSlash(const std::string& path);
    // Byte by byte: every "/" becomes "\" ("/" is never a trail byte).
    static std::string toBackslash(const std::string& path);
    // One trailing "\" removed unless the path is a root such as "C:\".
    static std::string removeBackslash(const std::string& path);

    // An existing directory answers false.
    static bool createDirectory(const std::string& path);
    // Creates each missing directory on the way down; answers the result of
    // the last step, so true only when the deepest directory was made now.
    // On false the last error is the first step's that failed other than by
    // its folder being there already (why the folder could not be made: a
    // file in its way answers ERROR_ALREADY_EXISTS).
    static bool createDirectories(const std::string& path);
    // An empty directory only.
    static bool removeDirectory(const std::string& path);
    static bool deleteFile(const std::string& path);
    // failIfExists 1: an existing destination makes the copy fail; 0: it is
    // overwritten.
    static bool copyFile(const std::string& source, const std::string& destination,
                         int failIfExists);
    // Changes the current directory of the whole process.
    static bool setCurrentDirectory(const std::string& path);

    // UTC file time to local calendar fields, with the local-time offset in
    // force now.
    static SYSTEMTIME fileTimeToLocalSystemTime(FILETIME fileTime);
    static type::DateTime fileTimeToDateTime(FILETIME fileTime);
    // The open file's size in bytes; -1 when it cannot be read.
    static std::int64_t getFileSize(HANDLE file);

    // Owner's account name, its domain (the computer for a local account),
    // the primary group's name; the empty text when the file's security
    // cannot be read or the account cannot be looked up.
    static std::string getOwner(const std::string& path);
    static std::string getDomain(const std::string& path);
    static std::string getGroup(const std::string& path);

    // Names an account's SID: its name and domain; false when it names none.
    using AccountLookUp =
        std::function<bool(void* sid, std::string& name, std::string& domain)>;
    // LookupAccountSidA, the look-up the functions above use.
    static bool lookUpAccount(void* sid, std::string& name, std::string& domain);

    // The local time's offset from UTC in force now, in file-time ticks,
    // read once for many conversions (a listing) instead of once each.
    static std::int64_t getLocalTimeOffset();
    // fileTimeToDateTime with the offset read before: the same answer,
    // a time the offset would carry out of range included.
    static type::DateTime fileTimeToDateTime(FILETIME fileTime, std::int64_t localOffset);
    // The local file time of that conversion: FileTimeToLocalFileTime's
    // shift by the offset given, the zero time where the shift is refused.
    static FILETIME toLocalFileTime(FILETIME fileTime, std::int64_t localOffset);
};

}  // namespace orva3
