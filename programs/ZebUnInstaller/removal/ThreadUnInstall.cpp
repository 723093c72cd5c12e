#include "ThreadUnInstall.h"

#include <vector>

#include <win32/file.h>

#include "../../OrvaFtpServer/records/ServiceUnitFile.h"
#include "ProtectedFolders.h"
#include "UnInstallerGlobals.h"
#include "UtilityRemoval.h"
#include "UtilityWizard.h"
#include "orva3/ShownPath.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/FileSystem.h"
#include "orva3/file/PathOnDisk.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Control/Progress.h"

using orva3::UtilityFile;
using orva3::data::DataDirectory;
using orva3::data::DataFile;

namespace {

// What the setup wizard installs in each of its folders, and all that the
// removal deletes there. Each name is appended to the folder as it stands.
const char* const INSTALLED_SUBFOLDERS[] = {"/bin", "/cnf", "/dat", "/log", "/res", "/hlp", "/txt", "/ftproot"};

const std::string START_MENU_FOLDER = "ORVA FTPサーバ";
const std::string DELETING_SUFFIX = "を削除しています...";
// Why an entry was left whole, ahead of its path on the finish page.
const char* const KEPT_MOUNT = "別のファイルシステムのため削除しませんでした";
const char* const KEPT_LINK = "リンクのため削除しませんでした";
const char* const KEPT_OWN = "インストールしたものではないため削除しませんでした";

bool isSubdirectory(const DataFile& entry)
{
    const int attribute = entry.getAttribute();
    return (attribute & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attribute & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

ThreadUnInstall::ThreadUnInstall() : labelStatus(nullptr), progress(nullptr) {}

ThreadUnInstall::~ThreadUnInstall()
{
    close();
}

void ThreadUnInstall::setup(std::string kept, orva3::windows::Label* status, orva3::windows::Progress* bar)
{
    keptText = kept;
    labelStatus = status;
    progress = bar;
}

int ThreadUnInstall::run()
{
    kept.clear();
    // The service first: its unit names the folders removed below.
    ServiceUnitFile::remove(uninstallProgramDir, kept);
    if (UtilityWizard::isUnderCommonAppData(uninstallDataDir)) {
        const std::string shadow = UtilityWizard::getCommonAppDataVirtualStorePath(uninstallDataDir);
        if (UtilityFile::exists(shadow)) removeInstallTree(shadow);
    }
    if (UtilityWizard::isUnderProgramFiles(uninstallProgramDir)) {
        const std::string shadow = UtilityWizard::getProgramFilesVirtualStorePath(uninstallProgramDir);
        if (UtilityFile::exists(shadow)) removeInstallTree(shadow);
    }
    // Half an installation may have no data folder left: nothing there,
    // and the folder above it is not this removal's to look at.
    if (UtilityFile::exists(uninstallDataDir)) removeInstallTree(uninstallDataDir);
    removeInstallTree(uninstallProgramDir);
    UtilityWizard::deleteStartMenuEntries(START_MENU_FOLDER, uninstallProgramDir, uninstallDataDir);
    // A moved installation's entries still open the place it left.
    if (!uninstallMovedFrom.empty())
        UtilityWizard::deleteStartMenuEntries(START_MENU_FOLDER, uninstallMovedFrom, std::string());
    uninstallKept = kept;
    return 0;
}

bool ThreadUnInstall::deleteFile(std::string path)
{
    return UtilityFile::deleteFile(path);
}

bool ThreadUnInstall::deleteDirectory(const DataDirectory& tree)
{
    const std::vector<DataFile> files = tree.getFiles();
    const std::vector<DataDirectory> directories = tree.getDirectories();
    for (const DataFile& file : files) {
        const std::string path = file.getFullPathName();
        if (UtilityRemoval::isLink(path)) {
            keep(KEPT_LINK, path);
            if (progress) progress->stepIt();
            continue;
        }
        deleteFile(path);
        showDeleted(path);
    }
    for (const DataDirectory& directory : directories) {
        deleteDirectory(directory);
        showDeleted(directory.getFullPathName());
    }
    UtilityRemoval::removeEmptyFolder(tree.getFullPathName());
    return true;
}

void ThreadUnInstall::removeInstallTree(std::string path)
{
    // A folder that is a link, or one that holds everything else, is never
    // entered, whoever named it.
    if (path.empty() || UtilityRemoval::isLink(path) || ProtectedFolders::isProtected(path)) return;

    orva3::file::FileSystem fileSystem;
    std::vector<DataDirectory> trees;
    int total = 0;
    for (const char* name : INSTALLED_SUBFOLDERS) {
        const std::string subfolder = fileSystem.getRealPath(path + name);
        if (UtilityRemoval::isLink(subfolder)) {
            keep(KEPT_LINK, subfolder);
        } else if (UtilityFile::isDirectory(subfolder) && orva3::file::PathOnDisk::isMountPoint(subfolder)) {
            keep(KEPT_MOUNT, subfolder);
        } else {
            trees.push_back(listTree(fileSystem, subfolder));
            total += countEntries(trees.back());
        }
    }
    if (progress) {
        progress->setRange(0, total);
        progress->setStep(1);
    }
    for (const DataDirectory& tree : trees) deleteDirectory(tree);
    UtilityRemoval::removeEmptyFolder(path);
    if (UtilityFile::isDirectory(path)) keepOwnFiles(fileSystem, path);
    // Only an empty directory goes: never a link standing there, and never
    // one that stands for the whole machine or a home.
    const std::string above = UtilityFile::getFullPath(path + "\\..");
    if (!ProtectedFolders::isProtected(above)) UtilityRemoval::removeEmptyFolder(above);
}

DataDirectory ThreadUnInstall::listTree(orva3::file::FileSystem& fileSystem, const std::string& path)
{
    std::vector<DataFile> files;
    std::vector<DataDirectory> directories;
    for (const DataFile& entry : fileSystem.getDirectory(path, orva3::define::DefineFile::INFO_BASIC)) {
        const std::string name = entry.getFileName();
        if (name == "." || name == "..") continue;
        if (!isSubdirectory(entry)) {
            // A link of any kind is listed here, so it is never entered.
            files.push_back(entry);
        } else if (orva3::file::PathOnDisk::isMountPoint(entry.getFullPathName())) {
            keep(KEPT_MOUNT, entry.getFullPathName());
        } else {
            DataDirectory subtree = listTree(fileSystem, entry.getFullPathName());
            subtree.setFullPathName(entry.getFullPathName());
            subtree.setFileName(name);
            directories.push_back(subtree);
        }
    }
    DataDirectory node;
    node.setFiles(files);
    node.setDirectories(directories);
    node.setFullPathName(path);
    node.setFileName(UtilityFile::getFileName(path));
    return node;
}

int ThreadUnInstall::countEntries(const DataDirectory& tree)
{
    int count = static_cast<int>(tree.getFiles().size());
    for (const DataDirectory& directory : tree.getDirectories()) count += countEntries(directory) + 1;
    return count;
}

void ThreadUnInstall::keepOwnFiles(orva3::file::FileSystem& fileSystem, const std::string& path)
{
    for (const DataFile& entry : fileSystem.getDirectory(path, orva3::define::DefineFile::INFO_BASIC)) {
        const std::string name = entry.getFileName();
        if (name == "." || name == "..") continue;
        bool installed = false;
        for (const char* subfolder : INSTALLED_SUBFOLDERS) installed = installed || name == subfolder + 1;
        // An installed subfolder still there holds what is named already.
        if (!installed) keep(KEPT_OWN, entry.getFullPathName());
    }
}

bool ThreadUnInstall::removes(const std::string& folder, const std::string& path)
{
    std::string place;
    if (folder.empty() || !orva3::file::PathOnDisk::realPlace(path, place)) return false;
    for (const char* name : INSTALLED_SUBFOLDERS) {
        std::string subfolder;
        if (orva3::file::PathOnDisk::realPlace(folder + name, subfolder) &&
            orva3::file::PathOnDisk::isWithin(place, subfolder))
            return true;
    }
    return false;
}

const std::vector<std::string>& ThreadUnInstall::getKept() const
{
    return kept;
}

void ThreadUnInstall::keep(const char* reason, const std::string& path)
{
    kept.push_back(orva3::UtilityFormat::format("%s: %s", reason, orva3::ShownPath::toShown(path).c_str()));
}

void ThreadUnInstall::showDeleted(const std::string& path)
{
    if (labelStatus) labelStatus->setText(orva3::ShownPath::toShown(path) + DELETING_SUFFIX);
    if (progress) progress->stepIt();
}
