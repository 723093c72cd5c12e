#include "UtilityRemoval.h"

#include <algorithm>

#include <win32/environment.h>
#include <win32/file.h>
#include <win32/path.h>

#include "orva3/UtilityFile.h"
#include "orva3/file/PathOnDisk.h"

using orva3::UtilityFile;
using orva3::file::PathOnDisk;

namespace {

constexpr DWORD PATH_BUFFER_SIZE = 780;

// "/" and the folders directly under it ("/usr", "/home", "/opt").
bool isTopLevel(const std::string& linuxPath)
{
    return std::count(linuxPath.begin(), linuxPath.end(), '/') <= 1;
}

// The user's home folder, written and real; empty when there is none.
void homeFolder(std::string& written, std::string& real)
{
    char buffer[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetEnvironmentVariableA("HOME", buffer, PATH_BUFFER_SIZE);
    if (length == 0 || length >= PATH_BUFFER_SIZE) return;
    if (!win32::toLinuxPath(buffer, written)) written.clear();
    if (!PathOnDisk::realPlace(buffer, real)) real.clear();
}

bool isProtectedPlace(const std::string& place, const std::string& home)
{
    return isTopLevel(place) || (!home.empty() && PathOnDisk::isWithin(home, place));
}

}  // namespace

bool UtilityRemoval::isLink(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(UtilityFile::removeBackslash(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool UtilityRemoval::isProtected(const std::string& path)
{
    std::string written;
    std::string real;
    if (path.empty() || !win32::toLinuxPath(path, written) || !PathOnDisk::realPlace(path, real)) {
        return true;
    }
    std::string homeWritten;
    std::string homeReal;
    homeFolder(homeWritten, homeReal);
    return isProtectedPlace(written, homeWritten) || isProtectedPlace(written, homeReal) ||
           isProtectedPlace(real, homeWritten) || isProtectedPlace(real, homeReal);
}

bool UtilityRemoval::isOwnProgramFolder(const std::string& programDir, const std::string& wizardPath)
{
    std::string program;
    std::string bin;
    const std::string wizardFolder = UtilityFile::getFullPath(wizardPath + "\\..");
    return !wizardFolder.empty() && PathOnDisk::realPlace(programDir, program) &&
           PathOnDisk::realPlace(wizardFolder, bin) && program != "/" && bin == program + "/bin";
}

bool UtilityRemoval::canRemove(const std::string& programDir, const std::string& dataDir,
                               const std::string& wizardPath)
{
    for (const std::string& folder : {programDir, dataDir}) {
        if (folder.empty() || UtilityFile::isRelative(folder) || !UtilityFile::isDirectory(folder) ||
            isLink(folder) || isProtected(folder)) {
            return false;
        }
    }
    return isOwnProgramFolder(programDir, wizardPath);
}

std::string UtilityRemoval::getProgramPath()
{
    char buffer[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, PATH_BUFFER_SIZE);
    return length == 0 || length >= PATH_BUFFER_SIZE ? std::string() : std::string(buffer, length);
}

std::string UtilityRemoval::getProgramFolder()
{
    const std::string program = getProgramPath();
    return program.empty() ? std::string() : UtilityFile::getFullPath(program + "\\..");
}
