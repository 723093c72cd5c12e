#pragma once
// A temporary folder per test, with its Linux and Win32 names, and small
// POSIX helpers that set up files without the calls under test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <win32/path.h>

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orva-h6-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        linux_ = pattern;
        ASSERT_TRUE(win32::fromLinuxPath(linux_, win32_));
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        savedCwd_ = cwd;
    }

    void TearDown() override {
        ASSERT_EQ(::chdir(savedCwd_.c_str()), 0);
        std::error_code ignored;
        // Give back write rights first, so read-only leftovers go too.
        for (auto& entry : std::filesystem::recursive_directory_iterator(linux_, ignored)) {
            if (!entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
        }
        std::filesystem::remove_all(linux_, ignored);
    }

    // Linux and Win32 (Shift_JIS, backslashes) names of something in the folder.
    std::string lx(const std::string& relative) const { return linux_ + "/" + relative; }
    std::string win(const std::string& relative) const { return win32_ + "\\" + relative; }

    void writeFile(const std::string& relative, const std::string& content) const {
        int fd = ::open(lx(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << relative;
        ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
    }

    std::string readFile(const std::string& relative) const {
        std::string content;
        int fd = ::open(lx(relative).c_str(), O_RDONLY);
        if (fd < 0) return "<missing>";
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
        ::close(fd);
        return content;
    }

    void makeDir(const std::string& relative) const { ASSERT_EQ(::mkdir(lx(relative).c_str(), 0755), 0) << relative; }

    bool exists(const std::string& relative) const {
        struct stat status;
        return ::lstat(lx(relative).c_str(), &status) == 0;
    }

    std::string linux_;
    std::string win32_;
    std::string savedCwd_;
};

// UTF-8 bytes of a literal: u8 literals are not touched by -fexec-charset.
inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
