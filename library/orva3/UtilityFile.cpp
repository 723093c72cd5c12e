#include "orva3/UtilityFile.h"

#include <win32/file.h>
#include <win32/path.h>
#include <win32/security.h>
#include <win32/time.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFile.h"
#include "orva3/define/DefineString.h"

namespace orva3 {

namespace {

// What the Win32 path calls may write.
constexpr DWORD PATH_BUFFER_SIZE = 780;
// The security descriptor and each looked-up name.
constexpr DWORD SECURITY_BUFFER_SIZE = 1000;

// A buffer as a text, up to its first zero byte and never past its end.
std::string bufferText(const char* buffer, std::size_t size)
{
    return std::string(buffer, strnlen(buffer, size));
}

// Answer of GetFullPathNameA and GetCurrentDirectoryA: 0 on failure, the
// size needed when the buffer is too small.
std::string pathResult(const char* buffer, DWORD length)
{
    if (length == 0 || length >= PATH_BUFFER_SIZE) {
        return std::string();
    }
    return std::string(buffer, length);
}

enum class NamePart { Owner, Domain, Group };

// Owner, owner's domain or primary group of a file, through its security
// descriptor; the empty text on any failure.
std::string lookUpFileAccount(const std::string& path, NamePart part)
{
    const SECURITY_INFORMATION wanted =
        part == NamePart::Group ? GROUP_SECURITY_INFORMATION : OWNER_SECURITY_INFORMATION;
    std::vector<unsigned char> descriptor(SECURITY_BUFFER_SIZE);
    DWORD needed = 0;
    if (!GetFileSecurityA(path.c_str(), wanted, descriptor.data(), SECURITY_BUFFER_SIZE,
                          &needed)) {
        return std::string();
    }
    PSID sid = nullptr;
    BOOL defaulted = FALSE;
    const BOOL found = part == NamePart::Group
                           ? GetSecurityDescriptorGroup(descriptor.data(), &sid, &defaulted)
                           : GetSecurityDescriptorOwner(descriptor.data(), &sid, &defaulted);
    if (!found || sid == nullptr) {
        return std::string();
    }
    std::string name;
    std::string domain;
    if (!UtilityFile::lookUpAccount(sid, name, domain)) {
        return std::string();
    }
    return part == NamePart::Domain ? domain : name;
}

// The first file time Win32 refuses to convert.
constexpr std::uint64_t FILETIME_LIMIT = std::uint64_t{1} << 63;

}  // namespace

std::string UtilityFile::getFileName(const std::string& path)
{
    // Searched as characters, so the second byte 0x5C of a double-byte
    // character is never taken for a separator.
    const int backslash = UtilityString::findLast(path, define::DefineFile::TEXT_BACKSLASH);
    const int slash = UtilityString::findLast(path, define::DefineFile::TEXT_SLASH);
    if (backslash < 0 && slash < 0) {
        return path;
    }
    const int last = std::max(backslash, slash);
    return path.substr(static_cast<std::size_t>(last) + 1);
}

bool UtilityFile::exists(const std::string& path)
{
    return PathFileExistsA(path.c_str()) != FALSE;
}

bool UtilityFile::existsDirectory(const std::string& path)
{
    return PathFileExistsA(path.c_str()) != FALSE;
}

bool UtilityFile::isDirectory(const std::string& path)
{
    return PathIsDirectoryA(path.c_str()) != FALSE;
}

bool UtilityFile::isRelative(const std::string& path)
{
    return PathIsRelativeA(path.c_str()) != FALSE;
}

bool UtilityFile::isRoot(const std::string& path)
{
    return PathIsRootA(path.c_str()) != FALSE;
}

bool UtilityFile::hasDrive(const std::string& path)
{
    // ":" is never the trail byte of a double-byte character, so the byte
    // test is the character test.
    const std::string trimmed = UtilityString::trim(path, define::DefineString::TRIM_BOTH);
    return trimmed.size() >= 2 && trimmed[1] == ':';
}

std::string UtilityFile::canonicalize(const std::string& path)
{
    char buffer[PATH_BUFFER_SIZE] = {};
    PathCanonicalizeA(buffer, path.c_str());
    return bufferText(buffer, sizeof buffer);
}

std::string UtilityFile::getFullPath(const std::string& path)
{
    char buffer[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), PATH_BUFFER_SIZE, buffer, nullptr);
    return pathResult(buffer, length);
}

std::string UtilityFile::getCurrentDirectory()
{
    char buffer[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetCurrentDirectoryA(PATH_BUFFER_SIZE, buffer);
    return pathResult(buffer, length);
}

std::string UtilityFile::replaceBackslash(const std::string& path)
{
    return UtilityString::replaceAll(path, define::DefineFile::TEXT_BACKSLASH,
                                     define::DefineFile::TEXT_SLASH);
}

std::string UtilityFile::toSlash(const std::string& path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string UtilityFile::toBackslash(const std::string& path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

std::string UtilityFile::removeBackslash(const std::string& path)
{
    // The usual buffer, grown for a longer path so that nothing is ever
    // written past its end.
    std::vector<char> buffer(std::max<std::size_t>(PATH_BUFFER_SIZE, path.size() + 1), '\0');
    std::memcpy(buffer.data(), path.data(), path.size());
    PathRemoveBackslashA(buffer.data());
    return bufferText(buffer.data(), buffer.size());
}

bool UtilityFile::createDirectory(const std::string& path)
{
    return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool UtilityFile::createDirectories(const std::string& path)
{
    const std::vector<std::string> parts = UtilityString::splitAny(
        path, {define::DefineFile::TEXT_BACKSLASH, define::DefineFile::TEXT_SLASH});
    std::string prefix;
    bool created = false;
    DWORD firstFailure = ERROR_SUCCESS;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A trailing separator leaves an empty last part: the directory
        // before it was the last one to make, so it gives the answer.
        if (i > 0 && i + 1 == parts.size() && parts[i].empty()) {
            break;
        }
        prefix += parts[i];
        prefix += define::DefineFile::TEXT_SLASH;
        // A step that fails (the directory is there, a drive root) does not
        // stop the walk.
        created = createDirectory(prefix);
        const DWORD error = created ? ERROR_SUCCESS : GetLastError();
        // A folder there already is no failure; a file in its place is.
        if (firstFailure == ERROR_SUCCESS && error != ERROR_SUCCESS &&
            (error != ERROR_ALREADY_EXISTS || !isDirectory(prefix)))
            firstFailure = error;
    }
    // Why the folder is not there: the first step that failed other than
    // by being there (the steps after it only miss their parent).
    if (!created && firstFailure != ERROR_SUCCESS) SetLastError(firstFailure);
    return created;
}

bool UtilityFile::removeDirectory(const std::string& path)
{
    return RemoveDirectoryA(path.c_str()) != FALSE;
}

bool UtilityFile::deleteFile(const std::string& path)
{
    return DeleteFileA(path.c_str()) != FALSE;
}

bool UtilityFile::copyFile(const std::string& source, const std::string& destination,
                           int failIfExists)
{
    return CopyFileA(source.c_str(), destination.c_str(), failIfExists) != FALSE;
}

bool UtilityFile::setCurrentDirectory(const std::string& path)
{
    return SetCurrentDirectoryA(path.c_str()) != FALSE;
}

SYSTEMTIME UtilityFile::fileTimeToLocalSystemTime(FILETIME fileTime)
{
    // Times come from the file system; the conversions are not checked, and
    // the zeroed records keep a failed one from giving random fields.
    FILETIME local = {};
    SYSTEMTIME systemTime = {};
    FileTimeToLocalFileTime(&fileTime, &local);
    FileTimeToSystemTime(&local, &systemTime);
    return systemTime;
}

bool UtilityFile::lookUpAccount(void* sid, std::string& name, std::string& domain)
{
    std::vector<char> nameBuffer(SECURITY_BUFFER_SIZE, '\0');
    std::vector<char> domainBuffer(SECURITY_BUFFER_SIZE, '\0');
    DWORD nameLength = SECURITY_BUFFER_SIZE;
    DWORD domainLength = SECURITY_BUFFER_SIZE;
    SID_NAME_USE use = SidTypeUnknown;
    if (!LookupAccountSidA(nullptr, sid, nameBuffer.data(), &nameLength, domainBuffer.data(),
                           &domainLength, &use)) {
        return false;
    }
    name = bufferText(nameBuffer.data(), nameBuffer.size());
    domain = bufferText(domainBuffer.data(), domainBuffer.size());
    return true;
}

std::int64_t UtilityFile::getLocalTimeOffset()
{
    // A time in the middle of the range, so that any offset converts.
    FILETIME probe = {};
    probe.dwHighDateTime = 0x40000000u;
    FILETIME local = {};
    if (!FileTimeToLocalFileTime(&probe, &local)) {
        return 0;
    }
    const std::uint64_t before = std::uint64_t{probe.dwHighDateTime} << 32 | probe.dwLowDateTime;
    const std::uint64_t after = std::uint64_t{local.dwHighDateTime} << 32 | local.dwLowDateTime;
    return static_cast<std::int64_t>(after - before);
}

type::DateTime UtilityFile::fileTimeToDateTime(FILETIME fileTime, std::int64_t localOffset)
{
    const FILETIME local = toLocalFileTime(fileTime, localOffset);
    SYSTEMTIME systemTime = {};
    FileTimeToSystemTime(&local, &systemTime);
    return UtilityDateTime::toDateTime(systemTime);
}

FILETIME UtilityFile::toLocalFileTime(FILETIME fileTime, std::int64_t localOffset)
{
    // FileTimeToLocalFileTime's shift and refusals, with the offset given: a
    // refused shift leaves the zeroed local time, as fileTimeToLocalSystemTime
    // does.
    const std::uint64_t ticks = std::uint64_t{fileTime.dwHighDateTime} << 32 | fileTime.dwLowDateTime;
    const std::uint64_t delta =
        localOffset < 0 ? static_cast<std::uint64_t>(-localOffset) : static_cast<std::uint64_t>(localOffset);
    FILETIME local = {};
    bool fits = ticks < FILETIME_LIMIT;
    if (fits) {
        fits = localOffset >= 0 ? delta < FILETIME_LIMIT - ticks : delta <= ticks;
    }
    if (fits) {
        const std::uint64_t shifted = localOffset >= 0 ? ticks + delta : ticks - delta;
        local.dwLowDateTime = static_cast<DWORD>(shifted);
        local.dwHighDateTime = static_cast<DWORD>(shifted >> 32);
    }
    return local;
}

type::DateTime UtilityFile::fileTimeToDateTime(FILETIME fileTime)
{
    return UtilityDateTime::toDateTime(fileTimeToLocalSystemTime(fileTime));
}

std::int64_t UtilityFile::getFileSize(HANDLE file)
{
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) {
        return -1;
    }
    return size.QuadPart;
}

std::string UtilityFile::getOwner(const std::string& path)
{
    return lookUpFileAccount(path, NamePart::Owner);
}

std::string UtilityFile::getDomain(const std::string& path)
{
    return lookUpFileAccount(path, NamePart::Domain);
}

std::string UtilityFile::getGroup(const std::string& path)
{
    return lookUpFileAccount(path, NamePart::Group);
}

}  // namespace orva3
