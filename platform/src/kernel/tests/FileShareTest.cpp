// Conformance of CreateFileA's share modes across the handles of the process,
// and of the read right that a mode letting nobody read takes away.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <win32/file.h>
#include <win32/handle.h>
#include <win32/security.h>

#include "FileTestSupport.h"

namespace {

class FileShareTest : public TempFolder {
protected:
    HANDLE open(const std::string& relative, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
        return CreateFileA(win(relative).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
};

constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNone = 0;

}  // namespace

// A second open is refused when the first handle does not share what it
// asks for, or when it would not share what the first handle holds.
TEST_F(FileShareTest, CreateFileARefusesWhatAnOpenHandlesSharingDoesNotAllow) {
    writeFile("f.txt", "data");
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool allowed;
    } cases[] = {
        {GENERIC_READ, kAll, GENERIC_READ, kAll, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        // An upload: others may read, not write.
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE, kAll, false},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, kAll, true},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // would not share the writer's write
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kAll, false},
        {GENERIC_READ, kAll, GENERIC_WRITE, FILE_SHARE_WRITE, false},  // would not share the reader's read
        {GENERIC_READ, kNone, GENERIC_READ, kAll, false},
        {GENERIC_READ | GENERIC_WRITE, kAll, GENERIC_WRITE, kAll, true},
        {DELETE, FILE_SHARE_READ, GENERIC_READ, kAll, true},
        {GENERIC_READ, FILE_SHARE_READ, DELETE, kAll, false},
        // A handle that neither reads, writes nor deletes takes no part.
        {0, kNone, GENERIC_WRITE, kAll, true},
        {GENERIC_WRITE, kNone, 0, kNone, true},
    };
    for (const Case& c : cases) {
        HANDLE first = open("f.txt", c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(ERROR_SUCCESS);
        HANDLE second = open("f.txt", c.secondAccess, c.secondShare);
        const int line = static_cast<int>(&c - cases);
        if (c.allowed) {
            EXPECT_NE(second, INVALID_HANDLE_VALUE) << "case " << line;
        } else {
            EXPECT_EQ(second, INVALID_HANDLE_VALUE) << "case " << line;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "case " << line;
        }
        if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
        CloseHandle(first);
        // Once both are closed the file is free again.
        HANDLE again = open("f.txt", GENERIC_READ | GENERIC_WRITE, kNone);
        EXPECT_NE(again, INVALID_HANDLE_VALUE) << "case " << line;
        CloseHandle(again);
    }
}

TEST_F(FileShareTest, ARefusedOpenLeavesTheFileAsItWas) {
    writeFile("f.txt", "first upload");
    HANDLE writer = open("f.txt", GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING, OPEN_ALWAYS}) {
        EXPECT_EQ(open("f.txt", GENERIC_WRITE, kAll, disposition), INVALID_HANDLE_VALUE) << disposition;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << disposition;
    }
    EXPECT_EQ(readFile("f.txt"), "first upload");
    CloseHandle(writer);
}

// Another process (another server on the same shared folder) that writes
// the file and shares no writing holds it against a writer of the same kind
// here: the second upload of a name is refused before it empties the file,
// readers are not held back, and the file is free once that process has
// closed it.
TEST_F(FileShareTest, AWriterThatSharesNoWritingHoldsTheFileAgainstAnotherProcess) {
    writeFile("f.txt", "first upload");
    int opened[2];
    int release[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(opened[0]);
        ::close(release[1]);
        HANDLE writer = open("f.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE);
        const char told = writer != INVALID_HANDLE_VALUE ? 'y' : 'n';
        if (::write(opened[1], &told, 1) != 1) ::_exit(2);
        char ignored;
        // Held until the parent closes its end.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(opened[1]);
    ::close(release[0]);
    char told = 0;
    ASSERT_EQ(::read(opened[0], &told, 1), 1);
    EXPECT_EQ(told, 'y');
    struct Case {
        DWORD access, share, disposition;
        bool allowed;
    } cases[] = {
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS, false},
        {GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, false},
        {GENERIC_READ | GENERIC_WRITE, kNone, OPEN_EXISTING, false},
        {GENERIC_READ, kAll, OPEN_EXISTING, true},
        {GENERIC_WRITE, kAll, OPEN_EXISTING, true},
    };
    for (const Case& c : cases) {
        const int line = static_cast<int>(&c - cases);
        SetLastError(ERROR_SUCCESS);
        HANDLE here = open("f.txt", c.access, c.share, c.disposition);
        if (c.allowed) {
            EXPECT_NE(here, INVALID_HANDLE_VALUE) << "case " << line;
        } else {
            EXPECT_EQ(here, INVALID_HANDLE_VALUE) << "case " << line;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "case " << line;
        }
        if (here != INVALID_HANDLE_VALUE) CloseHandle(here);
    }
    EXPECT_EQ(readFile("f.txt"), "first upload");
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(opened[0]);
    HANDLE after = open("f.txt", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    EXPECT_NE(after, INVALID_HANDLE_VALUE);
    CloseHandle(after);
    EXPECT_EQ(readFile("f.txt"), "");
}

// The claim belongs to the file, not to the name: another name of the same
// file is held too, and another file of the same name after a rename is not.
TEST_F(FileShareTest, SharingFollowsTheFileNotItsName) {
    writeFile("f.txt", "data");
    writeFile("other.txt", "other");
    ASSERT_EQ(::link(lx("f.txt").c_str(), lx("alias.txt").c_str()), 0);
    HANDLE held = open("f.txt", GENERIC_WRITE, kNone);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open("alias.txt", GENERIC_READ, kAll), INVALID_HANDLE_VALUE);
    HANDLE other = open("other.txt", GENERIC_WRITE, kNone);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
    ASSERT_EQ(::rename(lx("f.txt").c_str(), lx("moved.txt").c_str()), 0);
    writeFile("f.txt", "new file");
    HANDLE fresh = open("f.txt", GENERIC_WRITE, kNone);
    EXPECT_NE(fresh, INVALID_HANDLE_VALUE);
    CloseHandle(fresh);
    CloseHandle(held);
}

// Root reads whatever the mode says; a file that lets nobody read must not
// open for reading all the same, as it would not for any other user.
TEST_F(FileShareTest, AFileNobodyMayReadDoesNotOpenForReading) {
    writeFile("closed.txt", "secret");
    writeFile("others.txt", "open");
    ASSERT_EQ(::chmod(lx("closed.txt").c_str(), 0200), 0);
    ASSERT_EQ(::chmod(lx("others.txt").c_str(), 0604), 0);
    EXPECT_EQ(open("closed.txt", GENERIC_READ, kAll), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(open("closed.txt", GENERIC_READ | GENERIC_WRITE, kAll), INVALID_HANDLE_VALUE);
    // Writing and asking for no data access stay as they were.
    HANDLE writer = open("closed.txt", GENERIC_WRITE, kAll);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    HANDLE query = open("closed.txt", 0, kAll);
    EXPECT_NE(query, INVALID_HANDLE_VALUE);
    CloseHandle(query);
    // Any read bit is a reader somewhere: the kernel decides the rest.
    if (::geteuid() == 0) {
        HANDLE reader = open("others.txt", GENERIC_READ, kAll);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        CloseHandle(reader);
    }
}
