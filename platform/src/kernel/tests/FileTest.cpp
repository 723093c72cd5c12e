// Conformance of the file calls: CreateFileA and its dispositions, reads,
// writes and positions, file information, and the calls by name.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>
#include <win32/file.h>

#include "FileTestSupport.h"

namespace {

// Checks Win32-style file calls against real files in a fresh temporary folder per test. The tests
// set a scene with the POSIX helpers of TempFolder, act through a Win32 name built by win(), and
// then look at the result through lx() names, so the calls under test do not vouch for themselves.
// Last errors are read straight after the call they belong to, since a later call may replace
// them. Handles are closed in the test bodies, and TearDown removes what is left in the folder.
class FileTest : public TempFolder {
protected:
    // Grants all three kinds of sharing, so a test that uses this never asks for exclusive access.
    // The caller owns the handle, and GetLastError still answers for the CreateFileA made here.
    HANDLE open(const std::string& relative, DWORD access, DWORD disposition) {
        return CreateFileA(win(relative).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // Takes the permission bits of the entry itself, without following a link, and drops the file
    // type. The result 0 stands both for a missing entry and for one with no rights, so a test
    // that expects cleared bits needs another check that the file is there.
    mode_t modeOf(const std::string& relative) const {
        struct stat status;
        return ::lstat(lx(relative).c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
    }
};

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

}  // namespace

// Runs the dispositions against a missing and a present file and compares handle, last error and
// remaining content. ERROR_ALREADY_EXISTS comes with a good handle for CREATE_ALWAYS and
// OPEN_ALWAYS, so a set last error alone does not mean that the open failed.
TEST_F(FileTest, DispositionsCreateTruncateAndReportAnExistingFile) {
    struct Case {
        DWORD disposition;
        bool fileThere;
        bool opens;
        DWORD error;
        // "<missing>" is what readFile returns for a file it cannot open, so such a row also
        // proves that the failed open created nothing.
        std::string contentAfter;
    };
    const std::vector<Case> cases = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A name per case (f0, f1 and so on) keeps a file made by one row from being "there" for
        // the next.
        std::string name = "f" + std::to_string(n++);
        if (c.fileThere) writeFile(name, "old");
        // A marker that no row expects: rows with ERROR_SUCCESS pass only if CreateFileA resets
        // the last error itself on success.
        SetLastError(12345);
        HANDLE h = open(name, kReadWrite, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << name;
        EXPECT_EQ(GetLastError(), c.error) << name;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        EXPECT_EQ(readFile(name), c.contentAfter) << name;
    }
}

// The error depends on which part of the path is absent: a missing parent gives
// ERROR_PATH_NOT_FOUND, while a missing last name gives ERROR_FILE_NOT_FOUND in the disposition
// table. CREATE_ALWAYS makes files but not the folders above them.
TEST_F(FileTest, AMissingFolderIsPathNotFound) {
    EXPECT_EQ(open("nofolder\\f.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(open("nofolder\\f.txt", kReadWrite, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileTest, CreateFileOnADirectoryFails) {
    makeDir("d");
    // Five dispositions by four access masks make 20 attempts, among them an access of 0, which
    // asks for neither reading nor writing.
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, CREATE_NEW, TRUNCATE_EXISTING}) {
        for (DWORD access : {GENERIC_READ, kReadWrite, GENERIC_ALL, 0u}) {
            HANDLE h = open("d", access, disposition);
            EXPECT_EQ(h, INVALID_HANDLE_VALUE) << disposition << " " << access;
            // Only reached with an open handle when the expectation above has failed; closing it
            // keeps the remaining rounds independent.
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
    }
    EXPECT_EQ(CreateFileA("C:\\", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    // The trailing separator must not turn the refusal into a success, and the drive root is
    // refused in the same way.
    EXPECT_EQ(open("d\\", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    struct stat status;
    // CREATE_ALWAYS and TRUNCATE_EXISTING have run on the name by now, so this proves that they
    // neither removed nor replaced the directory.
    ASSERT_EQ(::stat(lx("d").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

// A plain blocking open of a FIFO for reading waits until some process opens it for writing. No
// writer ever comes here, so an implementation that opened it that way would hang the test instead
// of failing it.
TEST_F(FileTest, AFifoIsRefusedInsteadOfWaitingForAWriter) {
    ASSERT_EQ(::mkfifo(lx("pipe").c_str(), 0644), 0);
    EXPECT_EQ(open("pipe", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The attribute shows up as a mode without write bits, yet it binds later opens only: the handle
// that created the file keeps the access it asked for.
TEST_F(FileTest, NewFilesTakeTheReadOnlyAttribute) {
    HANDLE h = CreateFileA(win("ro.txt").c_str(), kReadWrite, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));  // the creating handle may still write
    CloseHandle(h);
    // modeOf would give 0 for a missing file as well; the attribute check that follows is what
    // proves the file exists.
    EXPECT_EQ(modeOf("ro.txt") & 0222, 0u);
    EXPECT_EQ(GetFileAttributesA(win("ro.txt").c_str()), FILE_ATTRIBUTE_READONLY);
}

// Root passes the kernel's permission check whatever the mode says, so for this to hold under root
// too, the refusal has to come from looking at the write bits. CREATE_NEW is left out because it
// fails with ERROR_FILE_EXISTS on any existing file.
TEST_F(FileTest, AReadOnlyFileDoesNotOpenForWriting) {
    writeFile("ro.txt", "keep");
    ASSERT_EQ(::chmod(lx("ro.txt").c_str(), 0444), 0);
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(open("ro.txt", kReadWrite, disposition), INVALID_HANDLE_VALUE) << disposition;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << disposition;
    }
    // Two of the dispositions empty a file they open, so the content survives only if the refusal
    // comes before any truncation.
    EXPECT_EQ(readFile("ro.txt"), "keep");
    HANDLE h = open("ro.txt", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

// 2500 bytes read in pieces of 1023 give 1023 + 1023 + 454, and then 0 twice. The end of the file
// is a successful read with a count of 0, not an error, and asking again changes nothing.
TEST_F(FileTest, ReadsComeInChunksUntilTheEnd) {
    writeFile("big.txt", std::string(2500, 'x'));
    HANDLE h = open("big.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<DWORD> counts;
    char buffer[1024];
    for (int i = 0; i < 5; ++i) {
        // Starts at a value that no read here should yield, so a call that left the count
        // untouched at the end of the file would be noticed.
        DWORD got = 99;
        ASSERT_TRUE(ReadFile(h, buffer, 1023, &got, nullptr));
        counts.push_back(got);
    }
    EXPECT_EQ(counts, (std::vector<DWORD>{1023, 1023, 454, 0, 0}));
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));  // opened for reading only
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(h));
}

// The upload of a file server tells a full disk from other write faults by
// this error: the file system out of space, and a file past the size the
// process may write, answer ERROR_DISK_FULL, with the bytes that did fit
// counted and kept.
TEST_F(FileTest, WriteFileOnAFullFileSystemFailsWithErrorDiskFull) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    makeDir("small");
    // The mount covers the folder just made, with room for 64 KiB in all. Where mounting is not
    // possible the test is skipped, since the machine and not the code decides that.
    if (::mount("orva-full", lx("small").c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror(errno);
    }
    // Unmounts on every way out of the test body, including the early return of a failed ASSERT,
    // and so before TearDown deletes the folder. MNT_DETACH lets this work even while a handle on
    // the file system is still open.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{lx("small")};
    HANDLE h = open("small\\fill.bin", kReadWrite, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 256 KiB is four times what the file system can hold, so the write has to run out of space
    // partway through.
    const std::vector<char> block(256 * 1024, 'f');
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    // How much fits depends on the file system's own bookkeeping, so only the bounds are checked:
    // something was written, but not the whole block. The count is filled in although the call
    // fails.
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, block.size());
    CloseHandle(h);
}

// Provokes the same error without root, by lowering the limit on file size for the whole test
// process. Signal handling and limit are both process-wide, so they have to be put back before
// other tests run.
TEST_F(FileTest, WriteFilePastTheProcessFileSizeLimitFailsWithErrorDiskFull) {
    // The limit's signal would end the process; ignored, the write fails.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved{};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
    struct rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit before = limit;
    // Only the soft limit goes down. The hard limit stays as it was, which lets an unprivileged
    // process raise the soft one again.
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    HANDLE h = open("limited.bin", kReadWrite, CREATE_ALWAYS);
    const std::vector<char> block(10000, 'l');
    DWORD written = 0;
    const BOOL wrote = WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
    // Taken at once, because CloseHandle and the restoring calls below could replace the last
    // error.
    const DWORD error = GetLastError();
    CloseHandle(h);
    // The limit goes back before the results are judged, so nothing the test process writes
    // afterwards is bound by the 4096 bytes.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &saved, nullptr), 0);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_FULL));
    // Of the 10000 bytes exactly the first 4096 fit, and both the count and the file's size must
    // say so.
    EXPECT_EQ(written, 4096u);
    EXPECT_EQ(readFile("limited.bin").size(), 4096u);
}

// Follows one position through mixed calls: the end gives 10, writing "ab" moves it to 12, going
// back 4 gives 8, and reading the remaining 4 bytes returns it to 12. Reads and writes share this
// single position.
TEST_F(FileTest, WritesGoAtThePositionThatSetFilePointerMoved) {
    writeFile("ten.txt", "0123456789");
    HANDLE h = open("ten.txt", kReadWrite, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LONG high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_END), 10u);
    EXPECT_EQ(high, 0);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "ab", 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_CURRENT), 8u);
    // Eight bytes are asked for but four remain, so the read succeeds with got = 4, and only that
    // many bytes are compared.
    char buffer[8] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "89ab");

    // A negative position is refused and the position stays.
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    // Moving by zero from the current position is the way to ask for it without changing it. The
    // answer 12 shows that the refused seek had no effect.
    ASSERT_TRUE(SetFilePointerEx(h, zero, &position, FILE_CURRENT));
    EXPECT_EQ(position.QuadPart, 12);
    CloseHandle(h);
    EXPECT_EQ(readFile("ten.txt"), "0123456789ab");
}

// SetEndOfFile takes the handle's position as the new size. At 4 it cuts the ten digits to "0123",
// the write adds "xy" up to 6, and at 8 it grows the file by two zero bytes. Write access alone is
// enough for this.
TEST_F(FileTest, SetEndOfFileCutsOrGrowsAtThePosition) {
    writeFile("end.txt", "0123456789");
    HANDLE h = open("end.txt", GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    ASSERT_TRUE(SetEndOfFile(h));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "xy", 2, &written, nullptr));
    ASSERT_EQ(SetFilePointer(h, 8, nullptr, FILE_BEGIN), 8u);
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
    // The length is passed because a string built from the bare literal would stop at the first
    // zero byte and lose the grown part.
    EXPECT_EQ(readFile("end.txt"), std::string("0123xy\0\0", 8));
    // A handle open for reading only cannot change the file.
    h = open("end.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(SetEndOfFile(h));
    CloseHandle(h);
    EXPECT_EQ(readFile("end.txt").size(), 8u);
    EXPECT_FALSE(SetEndOfFile(INVALID_HANDLE_VALUE));
}

TEST_F(FileTest, FlushFileBuffersAnswersForAnOpenHandleOnly) {
    HANDLE h = open("flushed.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "kept", 4, &written, nullptr));
    EXPECT_TRUE(FlushFileBuffers(h));
    // Creating a new file has already set the last error to 0, so this checks that neither the
    // write nor the flush leaves an error behind after succeeding.
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(h);
    EXPECT_EQ(readFile("flushed.txt"), "kept");
    // h still holds its old value here, but the handle behind it is closed, and flushing must
    // notice that.
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_FALSE(FlushFileBuffers(INVALID_HANDLE_VALUE));
}

// The size of 5 GiB is 0x140000000, so the high word is 1 and the low word 0x40000000. A call that
// kept only 32 bits would report 1 GiB.
TEST_F(FileTest, SetFilePointerCarriesTheHighWordOfLargeFiles) {
    const long long size = 5LL << 30;  // sparse: takes no room on disk
    writeFile("huge.bin", "");
    ASSERT_EQ(::truncate(lx("huge.bin").c_str(), size), 0);
    HANDLE h = open("huge.bin", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LONG high = 0;
    DWORD low = SetFilePointer(h, 0, &high, FILE_END);
    // low is unsigned, so it joins the 64-bit value without its top bit spreading into the high
    // word.
    EXPECT_EQ((static_cast<long long>(high) << 32) | low, size);
    LARGE_INTEGER reported{};
    ASSERT_TRUE(GetFileSizeEx(h, &reported));
    EXPECT_EQ(reported.QuadPart, size);
    // Without the high word a position beyond 32 bits cannot be answered.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    // INVALID_SET_FILE_POINTER is also a possible low word of a real position, so a caller needs
    // the last error to tell a failure from an answer.
    EXPECT_NE(GetLastError(), 0u);
    // A 64-bit distance from the start.
    high = 1;
    EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
    EXPECT_EQ(high, 1);
    CloseHandle(h);
}

TEST_F(FileTest, FileInformationComesFromTheFileStatus) {
    writeFile("info.txt", "hello");
    // utimensat takes the access time first and the write time second. The two differ, so swapped
    // fields would show, and the half second checks that fractions survive.
    struct timespec times[2] = {{1000000000, 0}, {1600000000, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, lx("info.txt").c_str(), times, 0), 0);
    HANDLE h = open("info.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(info.nFileSizeLow, 5u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);

    // 2020-09-13 12:26:40.5 UTC in 100 ns ticks since 1601.
    const unsigned long long expectedWrite = (1600000000ULL + 11644473600ULL) * 10000000ULL + 5000000ULL;
    FILETIME creation{}, access{}, write{};
    ASSERT_TRUE(GetFileTime(h, &creation, &access, &write));
    // A FILETIME splits its 64 bits over two words. The sum is 13244473600 seconds times 10000000,
    // plus 5000000 ticks for the half second, which makes 132444736005000000.
    EXPECT_EQ((static_cast<unsigned long long>(write.dwHighDateTime) << 32) | write.dwLowDateTime, expectedWrite);
    // Nothing has read from the file since the times were set, so the access time is still the one
    // given.
    EXPECT_EQ((static_cast<unsigned long long>(access.dwHighDateTime) << 32) | access.dwLowDateTime,
              (1000000000ULL + 11644473600ULL) * 10000000ULL);
    // utimensat cannot set a creation time, so there is no exact value to expect, only that the
    // field is filled.
    EXPECT_NE(creation.dwHighDateTime, 0u);
    EXPECT_EQ(info.ftLastWriteTime.dwLowDateTime, write.dwLowDateTime);
    // Each of the three times is optional, and asking for none of them still succeeds on a valid
    // handle.
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, nullptr));
    CloseHandle(h);

    ASSERT_EQ(::chmod(lx("info.txt").c_str(), 0444), 0);
    h = open("info.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    // Equality rather than a bit test: once the write bits are gone, FILE_ATTRIBUTE_READONLY takes
    // the place of FILE_ATTRIBUTE_NORMAL instead of joining it.
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_READONLY);
    CloseHandle(h);
}

// After CloseHandle the value in h must be recognised as dead by closing, reading and size queries
// alike. Null and INVALID_HANDLE_VALUE are turned away in the same manner.
TEST_F(FileTest, AClosedHandleIsInvalidForEveryCall) {
    writeFile("c.txt", "x");
    HANDLE h = open("c.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    char buffer[4];
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    LARGE_INTEGER size{};
    EXPECT_FALSE(GetFileSizeEx(h, &size));
    EXPECT_FALSE(GetFileSizeEx(nullptr, &size));
    EXPECT_FALSE(GetFileSizeEx(INVALID_HANDLE_VALUE, &size));
    // A new handle never takes the old value.
    HANDLE again = open("c.txt", GENERIC_READ, OPEN_EXISTING);
    // If values were reused, a stale copy of h would quietly act on whichever file was opened
    // next.
    EXPECT_NE(again, h);
    CloseHandle(again);
}

// A link is reported as itself through the reparse bit, but its target decides the directory bit.
// A link to a file and one to nothing therefore look the same here.
TEST_F(FileTest, GetFileAttributesTellsKindsAndReadOnly) {
    writeFile("plain.txt", "x");
    writeFile("ro.txt", "x");
    ASSERT_EQ(::chmod(lx("ro.txt").c_str(), 0444), 0);
    makeDir("dir");
    ASSERT_EQ(::symlink(lx("plain.txt").c_str(), lx("filelink").c_str()), 0);
    ASSERT_EQ(::symlink(lx("dir").c_str(), lx("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(lx("nothing").c_str(), lx("dangling").c_str()), 0);
    struct Case {
        std::string name;
        DWORD attributes;
    };
    // FILE_ATTRIBUTE_NORMAL appears only where no other attribute applies, so the values are
    // compared whole and not bit by bit.
    const std::vector<Case> cases = {
        {"plain.txt", FILE_ATTRIBUTE_NORMAL},
        {"ro.txt", FILE_ATTRIBUTE_READONLY},
        {"dir", FILE_ATTRIBUTE_DIRECTORY},
        {"filelink", FILE_ATTRIBUTE_REPARSE_POINT},
        {"dirlink", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
        {"dangling", FILE_ATTRIBUTE_REPARSE_POINT},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileAttributesA(win(c.name).c_str()), c.attributes) << c.name;
    EXPECT_EQ(GetFileAttributesA(win("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Here a folder in the middle of the path is absent, which gives a different error from the
    // absent last name above.
    EXPECT_EQ(GetFileAttributesA(win("missing\\x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("C:\\"), FILE_ATTRIBUTE_DIRECTORY);
}

// An existing directory gives ERROR_ALREADY_EXISTS, where CreateFileA with CREATE_NEW gives
// ERROR_FILE_EXISTS for an existing file. Callers that test for one code will not catch the other.
TEST_F(FileTest, CreateAndRemoveDirectory) {
    EXPECT_TRUE(CreateDirectoryA(win("new").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(win("new").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA(win("missing\\child").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(CreateDirectoryA("C:/", nullptr));
    EXPECT_FALSE(CreateDirectoryA("", nullptr));
    EXPECT_TRUE(CreateDirectoryA((win32_ + "/slash/").c_str(), nullptr));  // a trailing separator is fine

    writeFile("new/inside.txt", "x");
    EXPECT_FALSE(RemoveDirectoryA(win("new").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // Naming a file is told apart from naming nothing: ERROR_DIRECTORY here, ERROR_FILE_NOT_FOUND
    // once the name is gone.
    EXPECT_FALSE(RemoveDirectoryA(win("new\\inside.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    // Removed through POSIX, so that a fault in DeleteFileA could not disturb this test.
    ASSERT_EQ(::unlink(lx("new/inside.txt").c_str()), 0);
    EXPECT_TRUE(RemoveDirectoryA(win("new").c_str()));
    EXPECT_FALSE(exists("new"));
    EXPECT_FALSE(RemoveDirectoryA(win("new").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// As on Win32, RemoveDirectory takes a link to a directory for the
// directory's entry and removes the link, whatever the directory holds; a
// caller that must never remove a link (the removal wizard) checks first.
TEST_F(FileTest, RemovingADirectoryLinkRemovesTheLinkOnly) {
    makeDir("target");
    writeFile("target/keep.txt", "x");
    ASSERT_EQ(::symlink(lx("target").c_str(), lx("link").c_str()), 0);
    // The target is not empty, so following the link would have failed with ERROR_DIR_NOT_EMPTY.
    // Linux rmdir() refuses a link as well, so the link has to be removed as an entry of its own.
    EXPECT_TRUE(RemoveDirectoryA(win("link").c_str()));
    EXPECT_FALSE(exists("link"));
    EXPECT_EQ(readFile("target/keep.txt"), "x");

    // A link to a file or to nothing is no directory: it stays.
    ASSERT_EQ(::symlink(lx("target/keep.txt").c_str(), lx("filelink").c_str()), 0);
    ASSERT_EQ(::symlink(lx("nowhere").c_str(), lx("dangling").c_str()), 0);
    EXPECT_FALSE(RemoveDirectoryA(win("filelink").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(RemoveDirectoryA(win("dangling").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(exists("filelink"));
    // exists() does not follow links, so a dangling link counts as present as long as its own
    // entry remains.
    EXPECT_TRUE(exists("dangling"));
}

// On Linux the right to unlink comes from the folder and not from the file's mode, so a read-only
// file would go without complaint. The refusal has to come from a look at the file itself.
TEST_F(FileTest, DeleteFileRefusesDirectoriesAndReadOnlyFiles) {
    writeFile("a.txt", "x");
    writeFile("ro.txt", "x");
    ASSERT_EQ(::chmod(lx("ro.txt").c_str(), 0444), 0);
    makeDir("dir");
    writeFile("target.txt", "t");
    ASSERT_EQ(::symlink(lx("target.txt").c_str(), lx("link").c_str()), 0);

    EXPECT_TRUE(DeleteFileA(win("a.txt").c_str()));
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_FALSE(DeleteFileA(win("a.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_FALSE(DeleteFileA(win("ro.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(exists("ro.txt"));

    EXPECT_FALSE(DeleteFileA(win("dir").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(exists("dir"));

    EXPECT_TRUE(DeleteFileA(win("link").c_str()));  // the link, not what it leads to
    EXPECT_FALSE(exists("link"));
    EXPECT_EQ(readFile("target.txt"), "t");
    EXPECT_FALSE(DeleteFileA(""));
}

TEST_F(FileTest, CopyFileCopiesContentModeAndWriteTime) {
    writeFile("src.txt", "content");
    ASSERT_EQ(::chmod(lx("src.txt").c_str(), 0640), 0);
    // A time well in the past, so a copy stamped with the moment of copying would not match.
    struct timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, lx("src.txt").c_str(), times, 0), 0);
    // TRUE asks for failure if the target exists; it does not exist yet, so the flag has no effect
    // here.
    ASSERT_TRUE(CopyFileA(win("src.txt").c_str(), win("dst.txt").c_str(), TRUE));
    EXPECT_EQ(readFile("dst.txt"), "content");
    EXPECT_EQ(modeOf("dst.txt"), 0640u);
    struct stat status;
    ASSERT_EQ(::stat(lx("dst.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1500000000);
}

// With TRUE an existing target stops the copy before it is touched; with FALSE it is overwritten.
// A read-only target is refused even with FALSE and keeps its content.
TEST_F(FileTest, CopyFileHonoursFailIfExists) {
    writeFile("src.txt", "new");
    writeFile("dst.txt", "old");
    EXPECT_FALSE(CopyFileA(win("src.txt").c_str(), win("dst.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(readFile("dst.txt"), "old");
    EXPECT_TRUE(CopyFileA(win("src.txt").c_str(), win("dst.txt").c_str(), FALSE));
    EXPECT_EQ(readFile("dst.txt"), "new");

    writeFile("ro.txt", "keep");
    ASSERT_EQ(::chmod(lx("ro.txt").c_str(), 0444), 0);
    EXPECT_FALSE(CopyFileA(win("src.txt").c_str(), win("ro.txt").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readFile("ro.txt"), "keep");
}

// Opening the target with truncation would empty the source before its first byte was read, so the
// copy must be refused before that.
TEST_F(FileTest, CopyFileOntoItselfLeavesTheFileWhole) {
    writeFile("self.txt", "precious");
    EXPECT_FALSE(CopyFileA(win("self.txt").c_str(), win("self.txt").c_str(), FALSE));
    EXPECT_EQ(readFile("self.txt"), "precious");
    // The same file under another spelling: comparing the two names as strings would not reveal
    // that they meet.
    EXPECT_FALSE(CopyFileA(win("self.txt").c_str(), (linux_ + "/./self.txt").c_str(), FALSE));
    EXPECT_EQ(readFile("self.txt"), "precious");
}

TEST_F(FileTest, CopyFileFailsForDirectoriesAndMissingFolders) {
    makeDir("dir");
    writeFile("src.txt", "x");
    EXPECT_FALSE(CopyFileA(win("dir").c_str(), win("copy").c_str(), TRUE));
    // A copy that fails because of its source must not leave an empty target behind.
    EXPECT_FALSE(exists("copy"));
    EXPECT_FALSE(CopyFileA(win("src.txt").c_str(), win("dir").c_str(), FALSE));
    EXPECT_FALSE(CopyFileA(win("src.txt").c_str(), win("missing\\x.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(CopyFileA(win("missing.txt").c_str(), win("x.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// An existing target stays for each of the flag values tried, including the pair that holds
// MOVEFILE_REPLACE_EXISTING. Callers who want to replace a file have to remove the old one first.
TEST_F(FileTest, MoveFileExNeverReplacesAnExistingTarget) {
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    makeDir("emptydir");
    makeDir("dir");
    for (DWORD flags : {0u, MOVEFILE_WRITE_THROUGH, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED}) {
        EXPECT_FALSE(MoveFileExA(win("a.txt").c_str(), win("b.txt").c_str(), flags));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        EXPECT_FALSE(MoveFileExA(win("dir").c_str(), win("emptydir").c_str(), flags));  // rename() would replace it
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    EXPECT_FALSE(MoveFileA(win("a.txt").c_str(), win("b.txt").c_str()));
    // Source and target are both checked after all the refused moves, so a move that failed
    // halfway would show up.
    EXPECT_EQ(readFile("a.txt"), "a");
    EXPECT_EQ(readFile("b.txt"), "b");
    EXPECT_TRUE(exists("dir"));
}

// Covers moves to a free name within one folder. A directory goes along with its content, and the
// old name is gone afterwards.
TEST_F(FileTest, MoveFileExMovesFilesAndDirectories) {
    writeFile("a.txt", "a");
    makeDir("dir");
    writeFile("dir/in.txt", "in");
    EXPECT_TRUE(MoveFileExA(win("a.txt").c_str(), win("c.txt").c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(readFile("c.txt"), "a");
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_TRUE(MoveFileExA(win("dir").c_str(), win("moved").c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(readFile("moved/in.txt"), "in");
    // a.txt was moved away above, so this is the case of a missing source.
    EXPECT_FALSE(MoveFileExA(win("a.txt").c_str(), win("d.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(MoveFileExA(win("c.txt").c_str(), "", 0));
    // The empty target name must fail without costing the source.
    EXPECT_TRUE(exists("c.txt"));
}
