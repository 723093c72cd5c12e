#include "ProtectedFolders.h"

#include <pwd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <win32/path.h>

#include "orva3/file/PathOnDisk.h"

using orva3::file::PathOnDisk;

namespace {

// The system hierarchies whose direct folders are as protected as they are.
const char* const SYSTEM_HIERARCHIES[] = {"usr", "etc", "var"};

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The names of an absolute path, "." and empty names left out.
std::vector<std::string> namesOf(const std::string& path)
{
    std::vector<std::string> names;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".") names.push_back(name);
        start = end + 1;
    }
    return names;
}

// A home folder as written and where it really leads.
void addHome(const std::string& home, std::vector<std::string>& homes)
{
    if (home.empty() || home.front() != '/') return;
    homes.push_back(withoutTrailingSlashes(home));
    if (char* real = ::realpath(home.c_str(), nullptr)) {
        homes.push_back(real);
        std::free(real);
    }
}

// getpwent walks one enumeration per process: one walk at a time.
std::mutex userDatabase;

}  // namespace

bool ProtectedFolders::isProtectedPlace(const std::string& place, const std::vector<std::string>& homes)
{
    if (place.empty() || place.front() != '/') return true;
    const std::vector<std::string> names = namesOf(place);
    // ".." is resolved before a place gets here; one left means a place
    // that cannot be told.
    for (const std::string& name : names)
        if (name == "..") return true;
    if (names.size() <= 1) return true;
    if (names.size() == 2)
        for (const char* hierarchy : SYSTEM_HIERARCHIES)
            if (names[0] == hierarchy) return true;
    std::string normal;
    for (const std::string& name : names) normal += "/" + name;
    for (const std::string& home : homes)
        if (PathOnDisk::isWithin(home, normal)) return true;
    return false;
}

const char* const ProtectedFolders::SERVICE_USER = "orva-ftpd";

std::vector<std::string> ProtectedFolders::homeFolders()
{
    std::vector<std::string> homes;
    if (const char* home = std::getenv("HOME")) addHome(home, homes);
    std::lock_guard<std::mutex> lock(userDatabase);
    ::setpwent();
    std::vector<char> buffer(4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr) break;
        if (found->pw_dir != nullptr && std::string(found->pw_name) != SERVICE_USER) addHome(found->pw_dir, homes);
    }
    ::endpwent();
    return homes;
}

bool ProtectedFolders::isProtected(const std::string& path)
{
    std::string written;
    std::string real;
    if (path.empty() || !win32::toLinuxPath(path, written) || !PathOnDisk::realPlace(path, real)) return true;
    const std::vector<std::string> homes = homeFolders();
    return isProtectedPlace(written, homes) || isProtectedPlace(real, homes);
}
