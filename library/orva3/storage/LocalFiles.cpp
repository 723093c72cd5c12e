#include "orva3/storage/LocalFiles.h"

#include <win32/handle.h>
#include <win32/names.h>
#include <win32/winsock.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include "orva3/file/PathOnDisk.h"
#include "orva3/storage/LocalStorage.h"

namespace orva3::storage::local {

namespace {

// A plain name for the rights' quick way (see LocalListing::next): printable
// ASCII, no blank at either end, no character a path reads in its own way.
// Its real path is then the folder's text followed by it.
bool isPlainName(const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length == 0 || name[0] == ' ' || name[length - 1] == ' ') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte > 0x7E || std::strchr("\\/:*?\"<>|", byte) != nullptr) return false;
    }
    return true;
}

// The position of an open file; false when it cannot be read.
bool positionOf(HANDLE file, LARGE_INTEGER& at)
{
    LARGE_INTEGER none{};
    return SetFilePointerEx(file, none, &at, FILE_CURRENT) != FALSE;
}

bool moveTo(HANDLE file, std::int64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

}  // namespace

std::int64_t ticksOf(const FILETIME& time)
{
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

void fillEntry(Entry& entry, const WIN32_FIND_DATAA& found, unsigned int mode)
{
    entry.name.assign(found.cFileName, ::strnlen(found.cFileName, sizeof found.cFileName));
    entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.readOnly = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.size = static_cast<std::int64_t>((std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow);
    entry.modified = ticksOf(found.ftLastWriteTime);
    entry.mode = mode;
    entry.allowed = -1;
    entry.holderAllowed = 0;
    entry.root = false;
    entry.entityTag.clear();
    const std::uint64_t fingerprint = (std::uint64_t{found.dwReserved1} << 32) | found.dwReserved0;
    if (!entry.folder && fingerprint != 0) {
        // The size and time in hexadecimal, then the fingerprint in 16
        // digits, written by hand: printf's parsing of its format was a
        // listing's dearest step after the status read.
        char text[64];
        char* const end = text + sizeof text;
        char* at = std::to_chars(text, end, static_cast<std::uint64_t>(entry.size), 16).ptr;
        *at++ = '-';
        at = std::to_chars(at, end, static_cast<std::uint64_t>(entry.modified), 16).ptr;
        *at++ = '-';
        for (int shift = 60; shift >= 0; shift -= 4) *at++ = "0123456789abcdef"[(fingerprint >> shift) & 0xF];
        entry.entityTag.assign(text, at);
    }
}

LocalHandle::LocalHandle(HANDLE file, std::string realPath) : file_(file), realPath_(std::move(realPath)) {}

LocalHandle::~LocalHandle()
{
    CloseHandle(file_);
}

std::int64_t LocalHandle::size() const
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(file_, &size) ? size.QuadPart : -1;
}

int LocalHandle::failed()
{
    error_ = GetLastError();
    fault_ = error_ == ERROR_SUCCESS ? Fault::FAILED : LocalStorage::faultOf(error_);
    return -1;
}

template <typename Move>
int LocalHandle::atOffset(std::int64_t offset, Move move)
{
    LARGE_INTEGER kept{};
    if (!positionOf(file_, kept) || !moveTo(file_, offset)) return failed();
    const int count = move();
    moveTo(file_, kept.QuadPart);
    return count;
}

LocalReader::LocalReader(HANDLE file, std::string realPath) : file_(file, std::move(realPath)) {}

std::int64_t LocalReader::size()
{
    return file_.size();
}

std::int64_t LocalReader::modified()
{
    FILETIME written{};
    return GetFileTime(file_.get(), nullptr, nullptr, &written) ? ticksOf(written) : -1;
}

int LocalReader::read(char* buffer, int length)
{
    DWORD count = 0;
    if (length < 0 || !ReadFile(file_.get(), buffer, static_cast<DWORD>(length), &count, nullptr)) return file_.failed();
    return static_cast<int>(count);
}

int LocalReader::readAt(std::int64_t offset, char* buffer, int length)
{
    return file_.atOffset(offset, [&] { return read(buffer, length); });
}

bool LocalReader::canTransmit() const
{
    return true;
}

int LocalReader::transmit(int connection, int length)
{
    if (connection == static_cast<int>(INVALID_SOCKET) || length <= 0) return -1;
    // One send that does not wait, which tells what went: no call to ask
    // the file's position before and after it.
    const int sent = TransmitFileNow(static_cast<SOCKET>(connection), file_.get(), static_cast<DWORD>(length));
    if (sent != SOCKET_ERROR) return sent;
    return WSAGetLastError() == WSAEWOULDBLOCK ? WOULD_BLOCK : -1;
}

Fault LocalReader::fault() const
{
    return file_.fault();
}

std::uint32_t LocalReader::error() const
{
    return file_.error();
}

const std::string& LocalReader::location() const
{
    return file_.location();
}

LocalWriter::LocalWriter(HANDLE file, std::string realPath) : file_(file, std::move(realPath)) {}

int LocalWriter::write(const char* bytes, int length)
{
    DWORD written = 0;
    if (length < 0 || !WriteFile(file_.get(), bytes, static_cast<DWORD>(length), &written, nullptr) ||
        (written == 0 && length > 0))
        return file_.failed();
    return static_cast<int>(written);
}

int LocalWriter::writeAt(std::int64_t offset, const char* bytes, int length)
{
    return file_.atOffset(offset, [&] { return write(bytes, length); });
}

std::int64_t LocalWriter::size()
{
    return file_.size();
}

bool LocalWriter::resize(std::int64_t size)
{
    LARGE_INTEGER kept{};
    if (size < 0) SetLastError(ERROR_NEGATIVE_SEEK);
    if (size < 0 || !positionOf(file_.get(), kept)) {
        file_.failed();
        return false;
    }
    const bool done = moveTo(file_.get(), size) && SetEndOfFile(file_.get());
    // What failed is kept before the position is put back.
    if (!done) file_.failed();
    moveTo(file_.get(), kept.QuadPart);
    return done;
}

bool LocalWriter::sync()
{
    if (FlushFileBuffers(file_.get())) return true;
    file_.failed();
    return false;
}

Fault LocalWriter::fault() const
{
    return file_.fault();
}

std::uint32_t LocalWriter::error() const
{
    return file_.error();
}

const std::string& LocalWriter::location() const
{
    return file_.location();
}

LocalListing::LocalListing(HANDLE find, const WIN32_FIND_DATAA& first, Storage::Facts facts, Rights rights,
                           file::FileSystemRoot& files, std::string path)
    : find_(find),
      scan_(find),
      found_(first),
      facts_(facts),
      rights_(std::move(rights)),
      files_(files),
      path_(std::move(path))
{
}

LocalListing::~LocalListing()
{
    FindClose(find_);
}

bool LocalListing::next(Entry& entry)
{
    // The scan hands out the disk's names whatever the caller speaks.
    win32::ScopedNameEncoding names(win32::NameEncoding::Utf8);
    unsigned int mode = 0;
    bool modeKnown = false;
    if (first_) {
        first_ = false;
        modeKnown = facts_ != Storage::Facts::NAMES && win32::foundFileMode(find_, mode);
    } else if (!scan_.next(found_, mode, modeKnown)) {
        return false;
    }
    // Names alone tell no mode, whatever the scan read.
    if (facts_ == Storage::Facts::NAMES) {
        mode = 0;
        modeKnown = false;
    }
    fillEntry(entry, found_, mode);
    if (facts_ != Storage::Facts::RIGHTS) return true;
    const std::string& name = entry.name;
    if (name == ".") {
        entry.allowed = rights_.listed;
        entry.holderAllowed = rights_.above;
        entry.root = rights_.root;
        return true;
    }
    entry.holderAllowed = rights_.listed;
    if (name == "..") {
        entry.allowed = rights_.root ? -1 : rights_.above;
        entry.holderAllowed = 0;
        return true;
    }
    // An entry with a plain name, in a folder inside the root, is where the
    // folder's text and its name say; one that is no link leads nowhere
    // else, and its rights come from the status the scan read and a look-up
    // of its name in the folder the scan holds open. Any other entry is
    // found beneath the root by its path (one that leads out has none).
    if (rights_.plainKnown && !entry.link && rights_.prefixLength + name.size() < MAX_PATH &&
        isPlainName(found_.cFileName) && modeKnown) {
        entry.allowed = file::PathOnDisk::allowedAccessOf(mode, [this](int how) { return scan_.access(how); });
        return true;
    }
    entry.allowed = files_.allowedAccess(path_ + "/" + name);
    return true;
}

}  // namespace orva3::storage::local
