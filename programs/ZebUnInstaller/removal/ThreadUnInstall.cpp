#include "ThreadUnInstall.h"

#include <vector>

#include "UnInstallerGlobals.h"
#include "UtilityRemoval.h"
#include "UtilityWizard.h"
#include "orva3/UtilityFile.h"
#include "orva3/define/DefineFile.h"
#include "orva3/file/FileSystem.h"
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

// One installed subfolder, listed before anything is deleted.
struct Subfolder {
    std::string path;
    // A link standing where the subfolder should be: deleted as the link.
    bool link = false;
    DataDirectory tree;
};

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
    if (UtilityWizard::isUnderCommonAppData(uninstallDataDir)) {
        const std::string shadow = UtilityWizard::getCommonAppDataVirtualStorePath(uninstallDataDir);
        if (UtilityFile::exists(shadow)) removeInstallTree(shadow);
    }
    if (UtilityWizard::isUnderProgramFiles(uninstallProgramDir)) {
        const std::string shadow = UtilityWizard::getProgramFilesVirtualStorePath(uninstallProgramDir);
        if (UtilityFile::exists(shadow)) removeInstallTree(shadow);
    }
    removeInstallTree(uninstallDataDir);
    removeInstallTree(uninstallProgramDir);
    UtilityWizard::deleteStartMenuFolder(START_MENU_FOLDER);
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
        deleteFile(file.getFullPathName());
        showDeleted(file.getFullPathName());
    }
    for (const DataDirectory& directory : directories) {
        deleteDirectory(directory);
        showDeleted(directory.getFullPathName());
    }
    UtilityFile::removeDirectory(tree.getFullPathName());
    return true;
}

void ThreadUnInstall::removeInstallTree(std::string path)
{
    // A folder that is a link, or one that holds everything else, is never
    // entered, whoever named it.
    if (path.empty() || UtilityRemoval::isLink(path) || UtilityRemoval::isProtected(path)) return;

    orva3::file::FileSystem fileSystem;
    std::vector<Subfolder> subfolders;
    int total = 0;
    for (const char* name : INSTALLED_SUBFOLDERS) {
        Subfolder subfolder;
        subfolder.path = fileSystem.getRealPath(path + name);
        subfolder.link = UtilityRemoval::isLink(subfolder.path);
        if (subfolder.link) {
            total += 1;
        } else {
            subfolder.tree = fileSystem.getTree(subfolder.path, orva3::define::DefineFile::INFO_BASIC);
            total += countEntries(subfolder.tree);
        }
        subfolders.push_back(subfolder);
    }
    if (progress) {
        progress->setRange(0, total);
        progress->setStep(1);
    }
    for (const Subfolder& subfolder : subfolders) {
        if (subfolder.link) {
            deleteFile(subfolder.path);
            showDeleted(subfolder.path);
        } else {
            deleteDirectory(subfolder.tree);
        }
    }
    UtilityFile::removeDirectory(path);
    // Only an empty folder goes, and never one that stands for the whole
    // machine or the user's home.
    const std::string above = UtilityFile::getFullPath(path + "\\..");
    if (!UtilityRemoval::isProtected(above)) UtilityFile::removeDirectory(above);
}

int ThreadUnInstall::countEntries(const DataDirectory& tree)
{
    int count = static_cast<int>(tree.getFiles().size());
    for (const DataDirectory& directory : tree.getDirectories()) count += countEntries(directory) + 1;
    return count;
}

void ThreadUnInstall::showDeleted(const std::string& path)
{
    if (labelStatus) labelStatus->setText(path + DELETING_SUFFIX);
    if (progress) progress->stepIt();
}
