/*
 * Finds out whether a program or the server is running, works out where redirected copies of the
 * installation's folders lie, and deletes menu entries and the wizard's own program file. Paths
 * are brought to forward slashes for the special-folder tests, and to resolved or Linux paths
 * where places on disk are compared. ThreadUnInstall asks an isUnder test first and builds the
 * matching VirtualStore path only when it passes. No state is kept between calls.
 */
#include "UtilityWizard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include <win32/environment.h>
#include <win32/path.h>
#include <win32/handle.h>
#include <win32/sync.h>

#include "UtilityRemoval.h"
#include "orva3/UtilityFile.h"
#include "orva3/windows/Shell/UtilityShell.h"
#include "orva3/UtilityString.h"
#include "orva3/file/PathOnDisk.h"
#include "orva3/windows/Process/Process.h"
#include "orva3/windows/Process/ProcessList.h"

using orva3::UtilityFile;
using orva3::UtilityShell;
using orva3::UtilityString;

namespace {

constexpr int PROCESS_ENTRIES = 2048;
constexpr DWORD STILL_RUNNING = 259;
constexpr DWORD VARIABLE_BUFFER_SIZE = 780;

// The server program's single-instance mutex: its prefix, ":" and the
// server's English title.
const std::string SERVER_MUTEX_NAME = "__MUTEX_ORVA_ZEB:ORVA FTP Server";

const std::string LOCAL_APP_DATA = "LOCALAPPDATA";
const std::string VIRTUAL_STORE = "\\VirtualStore";
const std::string SLASH = "/";
const std::string ANY = "*";
const std::string BACKSLASH = "\\";

// The menu entries the setup wizard makes are freedesktop files in place
// of shortcuts.
const std::string DESKTOP = ".desktop";

// A special folder the shell cannot give holds nothing: no test passes and
// no shadow is built for it.
bool isUnder(const std::string& path, const std::string& specialFolder)
{
    if (specialFolder.empty()) return false;
    const std::string text = UtilityFile::replaceBackslash(path);
    const std::string folder = UtilityFile::replaceBackslash(UtilityFile::removeBackslash(specialFolder));
    return UtilityString::matchWildcard(text, folder + ANY);
}

std::string virtualStorePath(const std::string& path, const std::string& specialFolder)
{
    if (specialFolder.empty()) return std::string();
    const std::string text = UtilityFile::replaceBackslash(path);
    const std::string folder = UtilityFile::replaceBackslash(specialFolder);
    char buffer[VARIABLE_BUFFER_SIZE] = {};
    const DWORD length = GetEnvironmentVariableA(LOCAL_APP_DATA.c_str(), buffer, VARIABLE_BUFFER_SIZE);
    // A value too long for the buffer is taken as not set.
    if (length == 0 || length >= VARIABLE_BUFFER_SIZE) return std::string();
    const int last = UtilityString::findLast(folder, SLASH);
    // The special folder's last part is kept and what stands before it dropped: for
    // C:/ProgramData/Orva under C:/ProgramData, last is 2, tail is /ProgramData and relative
    // becomes /ProgramData/Orva, which then follows the VirtualStore folder.
    const std::string tail = last < 0 ? std::string() : folder.substr(static_cast<std::size_t>(last));
    const std::string relative = UtilityString::replaceAll(text, folder, tail);
    return UtilityFile::replaceBackslash(std::string(buffer, length) + VIRTUAL_STORE + relative);
}

}  // namespace

bool UtilityWizard::isProgramRunning(std::string path)
{
    std::string wanted;
    // Real places are compared, so a program started through a link is still found; a path that
    // cannot be resolved counts as not running.
    if (!orva3::file::PathOnDisk::realPlace(path, wanted)) return false;
    orva3::windows::ProcessList list;
    for (orva3::windows::Process* process : list.getProcesses(PROCESS_ENTRIES)) {
        if (process == nullptr || process->getExitCode() != STILL_RUNNING) continue;
        const std::vector<std::string> modules = process->getModulePaths();
        std::string place;
        // The first module is taken as the program file itself; a process that gives no modules is
        // passed over.
        if (!modules.empty() && orva3::file::PathOnDisk::realPlace(modules.front(), place) && place == wanted) {
            return true;
        }
    }
    return false;
}

bool UtilityWizard::isServerLockHeld()
{
    // Opening never creates the mutex, so success means that some process has it open.
    HANDLE mutex = OpenMutexA(0, FALSE, SERVER_MUTEX_NAME.c_str());
    if (mutex == nullptr) return false;
    // Left open, this handle would itself keep the mutex alive after the server ends.
    CloseHandle(mutex);
    return true;
}

bool UtilityWizard::isUnderProgramFiles(std::string path)
{
    return isUnder(path, UtilityShell::getProgramFilesPath());
}

bool UtilityWizard::isUnderCommonAppData(std::string path)
{
    return isUnder(path, UtilityShell::getCommonAppDataPath());
}

std::string UtilityWizard::getProgramFilesVirtualStorePath(std::string path)
{
    return virtualStorePath(path, UtilityShell::getProgramFilesPath());
}

std::string UtilityWizard::getCommonAppDataVirtualStorePath(std::string path)
{
    return virtualStorePath(path, UtilityShell::getCommonAppDataPath());
}

void UtilityWizard::deleteStartMenuEntries(std::string folderName, std::string programDir, std::string dataDir)
{
    const std::string programs = UtilityShell::getProgramsPath();
    if (programs.empty() || folderName.empty()) return;
    const std::string folder = programs + BACKSLASH + folderName;
    // The removal never removes a link: a folder or entry that is one was
    // not written by the setup wizard.
    if (UtilityRemoval::isLink(folder)) return;
    std::string linuxFolder;
    if (!win32::toLinuxPath(folder, linuxFolder)) return;
    std::vector<std::string> installation;
    for (const std::string& dir : {programDir, dataDir}) {
        std::string linux;
        // The closing slash makes /opt/orva/ match /opt/orva/bin/x but not /opt/orva2/bin/x. An
        // empty folder, as the call for a moved installation passes for its data, adds no prefix.
        if (!dir.empty() && win32::toLinuxPath(dir, linux) && linux != "/") installation.push_back(linux + "/");
    }
    // Names are gathered before anything is deleted, so the folder does not change while readdir
    // walks it.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(linuxFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // The size test keeps the subtraction from wrapping below zero and passes over a file
            // called just ".desktop".
            if (name.size() > DESKTOP.size() && name.compare(name.size() - DESKTOP.size(), DESKTOP.size(), DESKTOP) == 0)
                names.push_back(name);
        }
        ::closedir(dir);
    }
    for (const std::string& name : names) {
        std::string entry;
        if (!win32::fromLinuxPath(linuxFolder + SLASH + name, entry) || UtilityRemoval::isLink(entry)) continue;
        std::string target;
        // Where an entry leads decides, not its name: another installation's entries in the same
        // menu folder stay, and so does one whose target has no Linux path.
        if (!win32::toLinuxPath(UtilityShell::getShortcutTarget(entry), target)) continue;
        for (const std::string& prefix : installation) {
            if (target.compare(0, prefix.size(), prefix) == 0) {
                UtilityFile::deleteFile(entry);
                break;
            }
        }
    }
    UtilityRemoval::removeEmptyFolder(folder);
}

int UtilityWizard::deleteSelf()
{
    deleteFileByBatch(UtilityRemoval::getProgramPath());
    return 0;
}

int UtilityWizard::deleteFileByBatch(std::string path)
{
    std::string linux;
    if (path.empty() || !win32::toLinuxPath(path, linux)) return 0;
    // The running program's file by its identity: /proc names it even once
    // it is deleted or replaced.
    struct stat running, there;
    // stat follows the /proc link to the running file, while lstat takes the path as it is: a
    // symbolic link put there has an inode of its own and is refused below.
    if (::stat("/proc/self/exe", &running) != 0 || ::lstat(linux.c_str(), &there) != 0) return 0;
    if (running.st_dev != there.st_dev || running.st_ino != there.st_ino) return 0;
    return UtilityFile::deleteFile(path) ? 1 : 0;
}
