/*
 * Decides whether the folders named for removal may be deleted in, and removes folders that are
 * empty. canRemove joins the tests: the form and protection of both folders first, then
 * isOwnProgramFolder against the wizard's path, then holdsInstallation for a data folder that
 * exists. No state is kept, so an answer holds only for the disk as it was when asked.
 */
#include "UtilityRemoval.h"

#include <win32/file.h>
#include <win32/path.h>

#include "../../OrvaFtpServer/records/AccessConfig.h"
#include "../../OrvaFtpServer/records/DataConfig.h"
#include "ProtectedFolders.h"
#include "orva3/UtilityFile.h"
#include "orva3/file/PathOnDisk.h"

using orva3::UtilityFile;
using orva3::file::PathOnDisk;

namespace {

constexpr DWORD PATH_BUFFER_SIZE = 780;

const std::string SETTINGS_FOLDER = "\\cnf";
const std::string SETTINGS_FILE = "\\cnf\\config.xml";

}  // namespace

bool UtilityRemoval::isLink(const std::string& path)
{
    // A path whose attributes cannot be read, a missing one for example, counts as no link.
    const DWORD attributes = GetFileAttributesA(UtilityFile::removeBackslash(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool UtilityRemoval::isOwnProgramFolder(const std::string& programDir, const std::string& wizardPath)
{
    std::string program;
    std::string bin;
    const std::string wizardFolder = UtilityFile::getFullPath(wizardPath + "\\..");
    // With the program in /opt/orva the wizard must lie in /opt/orva/bin; a wizard copied to /tmp
    // fails. A place that cannot be resolved fails too.
    return !wizardFolder.empty() && PathOnDisk::realPlace(programDir, program) &&
           PathOnDisk::realPlace(wizardFolder, bin) && program != "/" && bin == program + "/bin";
}

bool UtilityRemoval::holdsInstallation(const std::string& dataDir)
{
    const std::string folder = UtilityFile::removeBackslash(dataDir);
    const std::string settings = folder + SETTINGS_FILE;
    // Both levels are tested, since a linked cnf or config.xml would let settings kept elsewhere
    // vouch for this folder.
    if (isLink(folder + SETTINGS_FOLDER) || isLink(settings) || !UtilityFile::isDirectory(folder + SETTINGS_FOLDER))
        return false;
    const DWORD attributes = GetFileAttributesA(settings.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    AccessConfig access;
    DataConfig config;
    return access.read(settings, config) == 0;
}

bool UtilityRemoval::canRemove(const std::string& programDir, const std::string& dataDir,
                               const std::string& wizardPath)
{
    // An empty data folder is refused here, while one that is named but absent gets past and is
    // accepted below.
    for (const std::string& folder : {programDir, dataDir}) {
        if (folder.empty() || UtilityFile::isRelative(folder) || isLink(folder) ||
            ProtectedFolders::isProtected(folder)) {
            return false;
        }
    }
    if (!UtilityFile::isDirectory(programDir) || !isOwnProgramFolder(programDir, wizardPath)) return false;
    // Half an installation may have lost its data folder: nothing is
    // removed there then. One that is there must be the installation's.
    const DWORD data = GetFileAttributesA(UtilityFile::removeBackslash(dataDir).c_str());
    if (data == INVALID_FILE_ATTRIBUTES) return true;
    return (data & FILE_ATTRIBUTE_DIRECTORY) != 0 && holdsInstallation(dataDir);
}

bool UtilityRemoval::removeEmptyFolder(const std::string& path)
{
    // Checked first so that the intent reads here; the removal itself cannot
    // take a link either, whatever changes in between.
    if (path.empty() || isLink(path) || PathOnDisk::isMountPoint(path)) return false;
    return PathOnDisk::removeEmptyDirectory(path);
}

std::string UtilityRemoval::getProgramPath()
{
    char buffer[PATH_BUFFER_SIZE] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, PATH_BUFFER_SIZE);
    // A length equal to the buffer size means the path was cut off; a cut path could name another
    // file, so none is given.
    return length == 0 || length >= PATH_BUFFER_SIZE ? std::string() : std::string(buffer, length);
}

std::string UtilityRemoval::getProgramFolder()
{
    const std::string program = getProgramPath();
    return program.empty() ? std::string() : UtilityFile::getFullPath(program + "\\..");
}
