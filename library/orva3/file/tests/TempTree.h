#pragma once
// A scratch folder on disk for the file-system tests, removed with everything
// in it when the object goes. Paths are handed to the library in its Win32
// form: the virtual drive "C:\" is the Linux root.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace orva3::file::testing {

class TempTree {
public:
    TempTree()
    {
        char pattern[] = "/tmp/orva3-file-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        posix_ = made != nullptr ? made : "";
    }
    ~TempTree()
    {
        std::error_code ignored;
        // Read-only entries would keep their folder: open them up first.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 posix_, std::filesystem::directory_options::none, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink()) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(posix_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // Linux path (UTF-8) of a name below the folder ("" for the folder itself).
    std::string posix(const std::string& relative = "") const
    {
        return relative.empty() ? posix_ : posix_ + "/" + relative;
    }
    // The same place in the library's form: "C:\tmp\orva3-file-x\a\b".
    std::string win(const std::string& relative = "") const { return toWin(posix(relative)); }

    static std::string toWin(const std::string& linuxPath)
    {
        std::string result = "C:" + linuxPath;
        for (char& c : result) {
            if (c == '/') c = '\\';
        }
        return result;
    }

    void dir(const std::string& relative) const
    {
        std::filesystem::create_directories(posix(relative));
    }
    void file(const std::string& relative, const std::string& content = "x") const
    {
        std::ofstream out(posix(relative), std::ios::binary);
        out << content;
    }
    void link(const std::string& target, const std::string& relative) const
    {
        std::filesystem::create_symlink(target, posix(relative));
    }
    bool exists(const std::string& relative) const
    {
        struct stat status;
        return ::lstat(posix(relative).c_str(), &status) == 0;
    }
    std::string read(const std::string& relative) const
    {
        std::ifstream in(posix(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string posix_;
};

}  // namespace orva3::file::testing
