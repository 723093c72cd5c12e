#pragma once
// The setup wizard's worker thread. In one pass it copies the distribution's
// program and data trees into the chosen folders (one status text and one
// progress step per entry, never overwriting a file, leaving out the setup
// wizard's own program), writes initial.xml, config.xml and account.xml
// through the server program's own classes, makes the FTP root, and creates
// the Start-menu folder with its three shortcuts. The data folder gets a
// password key of its own in place of the distribution's published one (a
// reinstall keeps the key it has), and its secret files are owner-only.
//
// Every folder it writes into is created first. An existing config.xml or
// account.xml of the data folder is kept: a reinstall never replaces the
// settings or the accounts. No step stops the run; every step that failed is
// named in installFailures for the finish page. Last, on a complete install,
// the service is registered when asked (ServiceUnitFile). A run with a
// failure takes back what it made (the folders and files that were not
// there before it, menu entries included, and the service with its user):
// half an installation has no uninstaller to remove it. What could not be
// taken back is named in installLeft. run() answers 0.
//
// Menu entries are the installation's own: each installation of a user has
// its entries in the one menu folder, named after the first free name
// ("ORVA_FTPサーバ.desktop", then "ORVA_FTPサーバ (2).desktop"...) or the
// one whose entry already opens a file of this installation (a reinstall);
// an entry a failed reinstall replaced is put back as it was.
//
// Threads: setup() runs on the user-interface thread before the thread is
// started; run() then reads the install settings and talks to the status
// label and the progress bar only through their window messages, each of
// which waits until the user-interface thread has handled it.
#include <string>
#include <vector>

#include "orva3/data/DataDirectory.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Control/Progress.h"
#include "orva3/windows/Thread/Thread.h"

class ThreadInstall : public orva3::windows::Thread {
public:
    ThreadInstall();
    ~ThreadInstall() override;

    // The text kept (the install page hands the program folder) and the two
    // controls the copy writes to; both already have their windows.
    void setup(std::string text, orva3::windows::Label* status, orva3::windows::Progress* progress);
    int run() override;

    // Copies one file into the destination tree unless it is the setup
    // wizard's own program; never overwrites. True when it was copied.
    virtual bool copyFile(std::string sourcePath, std::string sourceRoot, std::string destinationRoot);
    // First every subfolder (created, copied, then its status and step), then
    // every file (copied, then its status and step). Always true.
    virtual bool copyDirectory(const orva3::data::DataDirectory& tree, std::string sourceRoot,
                               std::string destinationRoot);
    // Lists the source folder (real paths, against the working directory)
    // and copies it into the destination. Always true.
    bool copyTree(std::string source, std::string destination);
    // Files and folders at every depth below the tree's root: the number of
    // steps copyDirectory makes for it.
    static int countEntries(const orva3::data::DataDirectory& tree);

    // The distribution's data folder, relative to the wizard's working
    // directory (data/appProg/bin of the medium).
    static std::string distributionFolder();
    // Whether an installation into this data folder keeps settings or accounts
    // that are there already.
    static bool keepsDataFiles(const std::string& dataDir);

    const std::vector<std::string>& getFailures() const;
    const std::vector<std::string>& getLeft() const;

private:
    // The folder exists afterwards; a failure is noted.
    bool ensureFolder(const std::string& path);
    void status(const std::string& text);
    void step();
    // A failed step for the finish page: what, where and, when the system
    // said (error: GetLastError after the failed call), why.
    void fail(const char* what, const std::string& path, DWORD error = ERROR_SUCCESS);
    void writeSettings(bool keepConfig, bool keepAccounts);
    void createShortcuts();
    // Before a folder is made: the highest of its folders that is not there
    // yet is this run's to take back.
    void noteNewFolder(const std::string& path);
    // After a file is written: a file that was not there before is this run's.
    void noteNewFile(const std::string& path, bool existedBefore);
    void removeWhatWasMade();
    // The file for a menu entry named base (".desktop" added): free, or an
    // entry that opens a file of this installation.
    std::string entryPath(const std::string& folder, const std::string& base) const;
    // The path (Win32 form) lies in the program or the data folder.
    bool isInstallationFile(const std::string& path) const;

    std::string keptText;
    orva3::windows::Label* statusLabel;
    orva3::windows::Progress* progressBar;
    std::vector<std::string> failures;
    std::vector<std::string> madeFolders;  // Linux paths
    std::vector<std::string> madeFiles;    // Linux paths
    struct Replaced {
        std::string linuxPath;
        std::string text;
    };
    std::vector<Replaced> replacedEntries;  // a reinstall's menu entries as they were
    std::vector<std::string> left;          // what a take-back could not remove
};
