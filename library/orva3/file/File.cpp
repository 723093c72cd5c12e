/*
 * Wraps one Win32 file handle: open turns a mode into access rights and a creation rule, read and
 * seek work on the handle, and close or the destructor releases it. The object owns handle_, which
 * is null while no file is open. read and seek share the system's file position, so a read goes on
 * where the last call left off.
 */
#include "orva3/file/File.h"

#include <win32/file.h>

#include "orva3/define/DefineFile.h"

namespace orva3::file {

namespace {

// CreateFileA reports failure as INVALID_HANDLE_VALUE, whereas null marks an object without an
// open file, so both must be ruled out.
bool isHandle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

File::File() : handle_(nullptr) {}

File::~File()
{
    close();
}

int File::open(std::string path, int mode, DWORD shareMode, DWORD flagsAndAttributes,
               LPSECURITY_ATTRIBUTES securityAttributes, HANDLE templateFile)
{
    // Releases an earlier file first; an unknown mode or a failed open therefore leaves the object
    // closed, not on the old file.
    close();

    DWORD access = 0;
    DWORD disposition = 0;
    switch (mode) {
    case define::DefineFile::MODE_READ:
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        break;
    case define::DefineFile::MODE_WRITE:
        access = GENERIC_READ | GENERIC_WRITE;
        // Empties a file that already exists, unlike the OPEN_ALWAYS of the append mode, which
        // keeps its contents.
        disposition = CREATE_ALWAYS;
        break;
    case define::DefineFile::MODE_APPEND:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    case define::DefineFile::MODE_ALL:
        access = GENERIC_ALL;
        disposition = OPEN_ALWAYS;
        break;
    default:
        return define::DefineFile::RESULT_FAILED;
    }

    // Cleared first so that a stale "already exists" of an earlier call is
    // never read as this open's answer.
    SetLastError(ERROR_SUCCESS);
    HANDLE opened = CreateFileA(path.c_str(), access, shareMode, securityAttributes, disposition,
                                flagsAndAttributes, templateFile);
    if (!isHandle(opened)) {
        return define::DefineFile::RESULT_FAILED;
    }
    // Read before the seek of the append mode, which may reset it.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    handle_ = opened;
    if (mode == define::DefineFile::MODE_APPEND) {
        seek(0, FILE_END);
    }
    // RESULT_EXISTS is negative but still means that the file is open. MODE_READ doesn't give it,
    // as OPEN_EXISTING doesn't report ERROR_ALREADY_EXISTS.
    return existed ? define::DefineFile::RESULT_EXISTS : define::DefineFile::RESULT_OK;
}

int File::read(void* buffer, int size)
{
    if (!isHandle(handle_)) {
        return define::DefineFile::READ_ERROR;
    }
    if (size < 0 || buffer == nullptr) {
        return 0;
    }
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr)) {
        return 0;
    }
    if (got == 0) {
        return define::DefineFile::READ_EOF;
    }
    return static_cast<int>(got);
}

std::int64_t File::seek(std::int64_t distance, DWORD moveMethod)
{
    if (!isHandle(handle_)) {
        return define::DefineFile::READ_ERROR;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(distance);
    // SetFilePointer takes the distance as two 32-bit halves: 5368709120 becomes high 1 and low
    // 0x40000000. high is also an output and receives the upper half of the new position.
    LONG high = static_cast<LONG>(static_cast<std::uint32_t>(bits >> 32));
    const LONG low = static_cast<LONG>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
    const DWORD newLow = SetFilePointer(handle_, low, &high, moveMethod);
    // 0xFFFFFFFF is also a legal lower half of a position, so the last error has to tell a failure
    // from it.
    if (newLow == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
        return static_cast<std::int64_t>(INVALID_SET_FILE_POINTER);
    }
    const std::uint64_t position =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | newLow;
    return static_cast<std::int64_t>(position);
}

int File::close()
{
    if (!isHandle(handle_)) {
        return 0;
    }
    CloseHandle(handle_);
    // Makes a second close, such as the destructor's after an explicit one, return 0 instead of
    // closing the handle twice.
    handle_ = nullptr;
    return 1;
}

}  // namespace orva3::file
