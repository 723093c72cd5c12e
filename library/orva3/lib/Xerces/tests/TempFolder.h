/*
 * Makes a folder of its own for a test and clears it away when the object goes out of scope. The
 * constructor fixes the path that file() and count() work from, while the static helpers take
 * whole paths and hold no state. The folder belongs to one object, so copying is ruled out: a
 * second destructor would remove the same path.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with everything in it.
// (POSIX calls: <filesystem> pulls in <chrono>, which this build cannot use.)
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/orva-test-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempFolder()
    {
        ::chmod(path_.c_str(), 0700);
        ::nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    static std::string read(const std::string& path)
    {
        // A file that cannot be opened reads as an empty string, just like an empty file.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static bool exists(const std::string& path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0;
    }
    // Entries of the folder, "." and ".." left out.
    int count() const
    {
        int n = 0;
        if (DIR* dir = ::opendir(path_.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    ++n;
                }
            }
            ::closedir(dir);
        }
        return n;
    }

private:
    // Called by nftw with a folder's entries before the folder itself (FTW_DEPTH), so each folder
    // is empty when its turn comes.
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*)
    {
        ::remove(path);
        // Any other value would end the walk and leave the remaining entries behind.
        return 0;
    }

    std::string path_;
};
