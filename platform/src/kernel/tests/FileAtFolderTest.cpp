// Conformance of the calls that act on a name in a folder the caller holds
// open (createDirectoryAt, removeDirectoryAt, deleteFileAt, moveFileAt,
// copyFileAt, findFirstFileIn) and of createFileThrough's errors: the entry is the one
// in the folder held, whatever became of the path that led there, with the
// rules and errors of the calls by path, links never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>
#include <win32/file.h>

#include "FileTestSupport.h"

namespace {

class FileAtFolderTest : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        makeDir("held");
        makeDir("elsewhere");
        folder = ::open(lx("held").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
    }
    void TearDown() override {
        if (folder >= 0) ::close(folder);
        TempFolder::TearDown();
    }

    // The folder's path now leads elsewhere: the folder held moved away
    // and a link to another folder took its name.
    void swapThePathAway() {
        ASSERT_EQ(::rename(lx("held").c_str(), lx("moved").c_str()), 0);
        ASSERT_EQ(::symlink(lx("elsewhere").c_str(), lx("held").c_str()), 0);
    }

    std::vector<std::string> namesIn(int in, const char* pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE find = win32::findFirstFileIn(in, pattern, &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            names.push_back(data.cFileName);
        } while (FindNextFileA(find, &data));
        FindClose(find);
        return names;
    }

    int folder = -1;
};

}  // namespace

// createDirectoryAt makes a directory with the mode asked, less the
// process's umask, as mkdir(2) does; without one, CreateDirectoryA's.
TEST_F(FileAtFolderTest, CreateDirectoryAtTakesTheModeAskedLessTheUmask) {
    const mode_t kept = ::umask(022);
    EXPECT_TRUE(win32::createDirectoryAt(folder, "private", 0700));
    EXPECT_TRUE(win32::createDirectoryAt(folder, "masked", 0777));
    EXPECT_TRUE(win32::createDirectoryAt(folder, "usual"));
    ::umask(kept);
    struct stat status;
    ASSERT_EQ(::stat(lx("held/private").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(lx("held/masked").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(lx("held/usual").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

// Each call acts in the folder it was given, not at the path that named it.
TEST_F(FileAtFolderTest, EveryCallActsInTheFolderHeldNotWhereItsPathLeadsNow) {
    writeFile("held/file.txt", "f");
    writeFile("held/gone.txt", "g");
    makeDir("held/empty");
    writeFile("elsewhere/file.txt", "outside");
    writeFile("elsewhere/gone.txt", "outside");
    makeDir("elsewhere/empty");
    swapThePathAway();

    EXPECT_TRUE(win32::createDirectoryAt(folder, "made"));
    EXPECT_TRUE(win32::deleteFileAt(folder, "gone.txt"));
    EXPECT_TRUE(win32::removeDirectoryAt(folder, "empty"));
    EXPECT_TRUE(win32::moveFileAt(folder, "file.txt", folder, "renamed.txt"));
    EXPECT_TRUE(win32::copyFileAt(folder, "renamed.txt", folder, "copy.txt", TRUE));
    std::vector<std::string> names = namesIn(folder, "*");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "copy.txt", "made", "renamed.txt"}));

    EXPECT_TRUE(exists("moved/made"));
    EXPECT_EQ(readFile("moved/renamed.txt"), "f");
    EXPECT_EQ(readFile("moved/copy.txt"), "f");
    EXPECT_FALSE(exists("elsewhere/made"));
    EXPECT_FALSE(exists("elsewhere/copy.txt"));
    EXPECT_EQ(readFile("elsewhere/file.txt"), "outside");
    EXPECT_EQ(readFile("elsewhere/gone.txt"), "outside");
    EXPECT_TRUE(exists("elsewhere/empty"));
}

// The rules and last errors of the calls by path, one case a row.
TEST_F(FileAtFolderTest, RulesAndErrorsAreThoseOfTheCallsByPath) {
    writeFile("held/a.txt", "a");
    writeFile("held/b.txt", "b");
    writeFile("held/ro.txt", "r");
    ASSERT_EQ(::chmod(lx("held/ro.txt").c_str(), 0444), 0);
    makeDir("held/dir");
    makeDir("held/full");
    writeFile("held/full/x", "x");
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;  // ERROR_SUCCESS: done
    };
    const int f = folder;
    const Case cases[] = {
        {"create an existing directory", [f] { return win32::createDirectoryAt(f, "dir"); }, ERROR_ALREADY_EXISTS},
        {"create over a file", [f] { return win32::createDirectoryAt(f, "a.txt"); }, ERROR_ALREADY_EXISTS},
        {"remove a directory that holds something", [f] { return win32::removeDirectoryAt(f, "full"); },
         ERROR_DIR_NOT_EMPTY},
        {"remove a file as a directory", [f] { return win32::removeDirectoryAt(f, "a.txt"); }, ERROR_DIRECTORY},
        {"remove a missing directory", [f] { return win32::removeDirectoryAt(f, "none"); }, ERROR_FILE_NOT_FOUND},
        {"delete a directory", [f] { return win32::deleteFileAt(f, "dir"); }, ERROR_ACCESS_DENIED},
        {"delete a read-only file", [f] { return win32::deleteFileAt(f, "ro.txt"); }, ERROR_ACCESS_DENIED},
        {"delete a missing file", [f] { return win32::deleteFileAt(f, "none"); }, ERROR_FILE_NOT_FOUND},
        {"move onto an existing file", [f] { return win32::moveFileAt(f, "a.txt", f, "b.txt"); },
         ERROR_ALREADY_EXISTS},
        {"move a directory onto an empty one", [f] { return win32::moveFileAt(f, "full", f, "dir"); },
         ERROR_ALREADY_EXISTS},
        {"move a missing file", [f] { return win32::moveFileAt(f, "none", f, "c.txt"); }, ERROR_FILE_NOT_FOUND},
        {"copy onto an existing file", [f] { return win32::copyFileAt(f, "a.txt", f, "b.txt", TRUE); },
         ERROR_FILE_EXISTS},
        {"copy onto a read-only file", [f] { return win32::copyFileAt(f, "a.txt", f, "ro.txt", FALSE); },
         ERROR_ACCESS_DENIED},
        {"copy a directory", [f] { return win32::copyFileAt(f, "dir", f, "d.txt", TRUE); }, ERROR_ACCESS_DENIED},
        {"copy a missing file", [f] { return win32::copyFileAt(f, "none", f, "d.txt", TRUE); }, ERROR_FILE_NOT_FOUND},
        {"move a file", [f] { return win32::moveFileAt(f, "a.txt", f, "c.txt"); }, ERROR_SUCCESS},
        {"delete a file", [f] { return win32::deleteFileAt(f, "c.txt"); }, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        const BOOL done = c.call();
        EXPECT_EQ(done != FALSE, c.error == ERROR_SUCCESS) << c.what;
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    EXPECT_EQ(readFile("held/b.txt"), "b");
    EXPECT_TRUE(exists("held/dir"));
    EXPECT_TRUE(exists("held/ro.txt"));
    EXPECT_FALSE(exists("held/c.txt"));
    EXPECT_FALSE(exists("held/d.txt"));
    EXPECT_EQ(readFile("held/ro.txt"), "r");
}

// A link is an entry of its own: removeDirectoryAt refuses it whatever it
// leads to, copyFileAt neither reads nor writes through it, deleteFileAt and
// moveFileAt take the link, a scan of its name shows the link.
TEST_F(FileAtFolderTest, ALinkIsNeverFollowed) {
    writeFile("elsewhere/keep.txt", "k");
    ASSERT_EQ(::symlink(lx("elsewhere").c_str(), lx("held/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(lx("elsewhere/keep.txt").c_str(), lx("held/filelink").c_str()), 0);

    EXPECT_FALSE(win32::removeDirectoryAt(folder, "dirlink"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(exists("held/dirlink"));

    WIN32_FIND_DATAA data;
    HANDLE one = win32::findFirstFileIn(folder, "dirlink", &data);
    ASSERT_NE(one, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "dirlink");
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    FindClose(one);

    writeFile("held/plain.txt", "p");
    EXPECT_FALSE(win32::copyFileAt(folder, "filelink", folder, "copied.txt", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(win32::copyFileAt(folder, "plain.txt", folder, "filelink", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(exists("held/copied.txt"));

    EXPECT_TRUE(win32::moveFileAt(folder, "filelink", folder, "moved-link"));
    struct stat status;
    ASSERT_EQ(::lstat(lx("held/moved-link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_TRUE(win32::deleteFileAt(folder, "moved-link"));
    EXPECT_TRUE(win32::deleteFileAt(folder, "dirlink"));
    EXPECT_EQ(readFile("elsewhere/keep.txt"), "k");
    EXPECT_FALSE(exists("held/dirlink"));
}

// Patterns and single names scan as FindFirstFileA does; the descriptor
// stays the caller's, and the scan goes on after the caller closed it.
TEST_F(FileAtFolderTest, FindFirstFileInScansAsFindFirstFileA) {
    writeFile("held/a.txt", "12345");
    writeFile("held/b.doc", "");
    makeDir("held/sub");
    std::vector<std::string> all = namesIn(folder, "*");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], ".");
    EXPECT_EQ(all[1], "..");
    EXPECT_EQ(namesIn(folder, "*.txt"), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(namesIn(folder, "b.doc"), (std::vector<std::string>{"b.doc"}));
    WIN32_FIND_DATAA data;
    EXPECT_EQ(win32::findFirstFileIn(folder, "none", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(win32::findFirstFileIn(folder, "sub/x", &data), INVALID_HANDLE_VALUE);

    HANDLE find = win32::findFirstFileIn(folder, "*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    ::close(folder);
    folder = -1;
    int more = 1;
    while (FindNextFileA(find, &data)) ++more;
    EXPECT_EQ(more, 5);
    EXPECT_TRUE(FindClose(find));

    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    std::vector<std::string> top = namesIn(root, "*");
    ::close(root);
    EXPECT_EQ(std::count(top.begin(), top.end(), ".."), 0) << "the drive's root has no dot entries";
    EXPECT_EQ(std::count(top.begin(), top.end(), "tmp"), 1);
}

// An opener that resolves beneath a folder of its own tells the errors by
// its errno alone: nothing is looked up by the path it was handed.
TEST_F(FileAtFolderTest, CreateFileThroughTakesItsErrorsFromTheOpener) {
    struct Case {
        int error;
        DWORD expected;
    };
    const Case cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        const int error = c.error;
        const win32::FileOpener refuse = [error](const std::string&, int, unsigned int) {
            errno = error;
            return -1;
        };
        // No such folder on disk: a look at the path would say "path not found".
        HANDLE file = win32::createFileThrough(refuse, win("no-folder\\x.txt").c_str(), GENERIC_READ, 0,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.expected) << "errno " << c.error;
    }
    // A name ending in a separator is asked for with O_PATH alone.
    std::vector<int> asked;
    const win32::FileOpener held = [this, &asked](const std::string&, int flags, unsigned int) {
        asked.push_back(flags);
        return ::openat(folder, ".", O_PATH | O_CLOEXEC);
    };
    EXPECT_EQ(win32::createFileThrough(held, win("no-folder\\").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0] & O_PATH, 0);
}
