#pragma once
// A temporary folder per test, with HOME pointed inside it so that the
// user's real home is never what a test deletes in, and helpers that lay out
// files and links with plain POSIX calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "orva3/ShownPath.h"
#include <win32/path.h>

#include "../../../OrvaFtpServer/records/AccessConfig.h"
#include "../../../OrvaFtpServer/records/DataConfig.h"

class RemovalFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orva-removal-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_TRUE(win32::fromLinuxPath(root, rootWin));
        remember("HOME");
        remember("LOCALAPPDATA");
        remember("XDG_DATA_HOME");
        remember("XDG_DATA_DIRS");
        remember("XDG_RUNTIME_DIR");
        makeDir("home");
        makeDir("share");
        makeDir("runtime");
        ::chmod(lx("runtime").c_str(), 0700);
        // The menu folder below the temporary folder for a user and for root
        // alike, and named locks that no other test program can see.
        ::setenv("HOME", lx("home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", lx("share").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", lx("share").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", lx("runtime").c_str(), 1);
        ::unsetenv("LOCALAPPDATA");
    }

    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        for (auto& entry : std::filesystem::recursive_directory_iterator(root, ignored))
            if (!entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
        std::filesystem::remove_all(root, ignored);
    }

    // Linux and Win32 names of something in the folder ("" for the folder).
    std::string lx(const std::string& relative) const { return relative.empty() ? root : root + "/" + relative; }
    // As the wizard's pages show the path: its Linux form.
    std::string shown(const std::string& relative) const { return orva3::ShownPath::toShown(win(relative)); }
    std::string win(const std::string& relative) const
    {
        std::string path = relative.empty() ? rootWin : rootWin + "\\" + relative;
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }

    void makeDir(const std::string& relative) const
    {
        std::filesystem::create_directories(lx(relative));
    }
    void makeFile(const std::string& relative, const std::string& content) const
    {
        std::filesystem::create_directories(std::filesystem::path(lx(relative)).parent_path());
        std::ofstream(lx(relative), std::ios::binary) << content;
    }
    // A symbolic link at relative leading to target (a Linux path).
    void makeLink(const std::string& target, const std::string& relative) const
    {
        std::filesystem::create_directories(std::filesystem::path(lx(relative)).parent_path());
        ASSERT_EQ(::symlink(target.c_str(), lx(relative).c_str()), 0) << relative;
    }
    // A data folder as the setup wizard leaves it: its settings file written
    // by the server's own class.
    void makeInstalledData(const std::string& relative) const
    {
        makeDir(relative + "/cnf");
        AccessConfig access;
        DataConfig config;
        config.clear();
        config.setDataDir(win(relative));
        ASSERT_EQ(access.write(win(relative + "/cnf/config.xml"), config), 1) << relative;
    }
    bool exists(const std::string& relative) const
    {
        struct stat status;
        return ::lstat(lx(relative).c_str(), &status) == 0;
    }
    std::string read(const std::string& relative) const
    {
        std::ifstream in(lx(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every entry below a folder with what it is: a file's bytes, a link's
    // target, or "dir". Links are listed, never followed.
    std::map<std::string, std::string> snapshot(const std::string& relative) const
    {
        std::map<std::string, std::string> entries;
        std::error_code error;
        const std::filesystem::path base = lx(relative);
        for (auto it = std::filesystem::recursive_directory_iterator(base, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            // Lexically: relative() would follow a link that is the entry itself.
            const std::string name = it->path().lexically_relative(base).string();
            if (it->is_symlink()) entries[name] = "link:" + std::filesystem::read_symlink(it->path()).string();
            else if (it->is_directory()) entries[name] = "dir";
            else entries[name] = "file:" + read(relative + "/" + name);
        }
        return entries;
    }

    std::string root;
    std::string rootWin;

private:
    void remember(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved;
};
