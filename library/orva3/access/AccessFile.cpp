/*
 * Wraps one Win32 file handle for reading and writing a record's file. Opening takes the path and
 * mode from the record, and read and write pass through the virtual readData and writeData, which
 * a subclass may replace. These methods share handle_, where null means that nothing is open. Open
 * comes before any transfer, since reads and writes without a handle are refused, and the
 * destructor closes what is left open.
 */
#include "orva3/access/AccessFile.h"

#include <cstdint>
#include <vector>

#include <win32/file.h>
#include <win32/types.h>

#include "orva3/UtilityFile.h"
#include "orva3/define/DefineFile.h"

namespace orva3::access {

using define::DefineFile;

namespace {

constexpr int READ_BLOCK = 1024;

}  // namespace

AccessFile::AccessFile() : handle_(nullptr) {}

AccessFile::~AccessFile()
{
    closeFile();
}

int AccessFile::openFile(std::string path, int mode)
{
    // The old handle goes before the mode is checked, so a refused mode also leaves the object
    // closed. It also lets the same path be reopened, as the handle is opened without sharing.
    closeFile();
    DWORD access = 0;
    DWORD disposition = 0;
    switch (mode) {
    case DefineFile::MODE_READ:
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        break;
    case DefineFile::MODE_WRITE:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    case DefineFile::MODE_APPEND:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    case DefineFile::MODE_ALL:
        access = GENERIC_ALL;
        disposition = OPEN_ALWAYS;
        break;
    default:
        return -1;
    }
    // Share mode 0 asks for exclusive use: while this handle lives, another open of the file is to
    // be refused.
    HANDLE opened = CreateFileA(path.c_str(), access, 0, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE || opened == nullptr) {
        // Whatever the last error says, nothing is open.
        return -1;
    }
    handle_ = opened;
    // Read directly after CreateFileA, before another call can change the last error. Win32 sets
    // ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS succeeds on a file that was already
    // there.
    return GetLastError() == ERROR_ALREADY_EXISTS ? -2 : 1;
}

int AccessFile::closeFile()
{
    // Resetting the handle to null makes a repeated close harmless, such as an explicit one
    // followed by the destructor's.
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
    return 1;
}

int AccessFile::readText(std::string& text, int size)
{
    if (handle_ == nullptr || size < 1) {
        return DefineFile::READ_ERROR;
    }
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    DWORD count = 0;
    if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(size), &count, nullptr)) {
        return DefineFile::READ_ERROR;
    }
    // Assigning by count keeps zero bytes from the file and drops the unused rest of the buffer.
    text.assign(buffer.data(), count);
    // A successful ReadFile that delivers no bytes marks the end of the file; text has then been
    // emptied.
    return count == 0 ? DefineFile::READ_EOF : 1;
}

bool AccessFile::writeText(std::string text)
{
    if (handle_ == nullptr) {
        return false;
    }
    DWORD written = 0;
    return WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
           FALSE;
}

data::DataFile* AccessFile::getFileInfo(data::DataFile* record)
{
    if (record == nullptr || handle_ == nullptr) {
        return record;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER size{};
    GetFileInformationByHandle(handle_, &information);
    GetFileSizeEx(handle_, &size);
    record->setAttribute(static_cast<int>(information.dwFileAttributes));
    // The 64-bit size is passed as two halves, low first: 5368709120 bytes arrive as low
    // 1073741824 and high 1.
    record->setSize(size.u.LowPart, static_cast<std::uint32_t>(size.u.HighPart));
    record->setCreationTime(UtilityFile::fileTimeToDateTime(information.ftCreationTime));
    record->setLastWriteTime(UtilityFile::fileTimeToDateTime(information.ftLastWriteTime));
    record->setLastAccessTime(UtilityFile::fileTimeToDateTime(information.ftLastAccessTime));
    return record;
}

int AccessFile::open(data::DataFile* record)
{
    if (record == nullptr) {
        return -1;
    }
    int result = openFile(record->getFullPathName(), record->getMode());
    // Callers of the protocol need not tell a new file from an existing one, so -2 becomes 1 here.
    return (result == 1 || result == -2) ? 1 : result;
}

int AccessFile::close(data::DataFile*)
{
    return closeFile();
}

int AccessFile::flush(data::DataFile*)
{
    // writeText hands its bytes straight to WriteFile, so this object holds no buffer to empty.
    return 1;
}

int AccessFile::write(data::DataFile* record)
{
    return writeData(record);
}

int AccessFile::read(data::DataFile* record)
{
    return readData(record);
}

int AccessFile::writeData(data::DataFile* record)
{
    if (record == nullptr) {
        return 0;
    }
    return writeText(record->toString(", ", "=", "[", "]")) ? 1 : 0;
}

int AccessFile::readData(data::DataFile* record)
{
    // The content itself is not kept: reading serves the file information.
    std::string collected;
    int result;
    // A short block does not end the loop; only an empty read or an error does. A file of 1025
    // bytes gives 1024, then 1, then the end.
    for (;;) {
        std::string block;
        result = readText(block, READ_BLOCK);
        if (result == DefineFile::READ_ERROR) {
            break;
        }
        collected += block;
        if (result == DefineFile::READ_EOF) {
            break;
        }
    }
    // Runs after a failed read too. Without an open handle it leaves the record as it was.
    getFileInfo(record);
    return result;
}

bool AccessFile::isOpen() const
{
    return handle_ != nullptr;
}

}  // namespace orva3::access
