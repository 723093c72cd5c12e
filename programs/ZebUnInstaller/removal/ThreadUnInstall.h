#pragma once
// The removal thread: deletes the installed subfolders of the VirtualStore
// shadows, of the data folder and of the program folder, then the menu
// entries, writing one status text and one progress step per deleted entry.
// It never asks, never stops on a failure and ends with 0.
//
// It never enters another file system (a folder mounted inside an installed
// folder, bind mounts of the same disk included) and never removes a link,
// wherever it stands: both are left whole and listed in uninstallKept for the
// finish page, and the folders that hold them stay.
//
// Threads: setup runs on the user-interface thread before the start; run
// then reads the program-wide folders, which nobody changes while it runs.
// The status label and the progress bar belong to the user-interface thread
// and are only reached through synchronous window messages, so that thread
// must keep its message loop running and never wait for this one.
#include <string>

#include <vector>

#include "orva3/data/DataDirectory.h"
#include "orva3/windows/Thread/Thread.h"

namespace orva3::file {
class FileSystem;
}  // namespace orva3::file

namespace orva3::windows {
class Label;
class Progress;
}  // namespace orva3::windows

class ThreadUnInstall : public orva3::windows::Thread {
public:
    ThreadUnInstall();
    // Waits for a thread still running before the members go.
    ~ThreadUnInstall() override;

    // Keeps a copy of the text and the two controls (not owned).
    void setup(std::string text, orva3::windows::Label* status, orva3::windows::Progress* bar);

    int run() override;
    virtual bool deleteFile(std::string path);
    // The tree's files, then its subfolders (each after everything below
    // it), then the tree's own folder when it is empty. Always true.
    virtual bool deleteDirectory(const orva3::data::DataDirectory& tree);

    // Deletes the installed subfolders of one folder, then the folder and
    // the folder above it when they are empty. Nothing else is touched:
    // what else the folder holds (the user's own files) is named in what
    // the run left whole.
    void removeInstallTree(std::string path);
    // Whether removeInstallTree(folder) deletes what is at the path (it
    // lies in one of the folder's installed subfolders).
    static bool removes(const std::string& folder, const std::string& path);

    // Files and folders at every depth below the tree's root: the steps
    // deleteDirectory makes for it. The same count as the setup wizard's.
    static int countEntries(const orva3::data::DataDirectory& tree);

    // What the last run left whole, one line each: why, then the path.
    const std::vector<std::string>& getKept() const;

private:
    // Names what a folder that stays holds besides its installed subfolders.
    void keepOwnFiles(orva3::file::FileSystem& fileSystem, const std::string& path);
    // The tree below a folder, as the file system's listing gives it but
    // never into another mount: a folder where one begins is kept instead.
    orva3::data::DataDirectory listTree(orva3::file::FileSystem& fileSystem, const std::string& path);
    void keep(const char* reason, const std::string& path);
    // One status text and one progress step for a deleted entry.
    void showDeleted(const std::string& path);

    std::string keptText;
    orva3::windows::Label* labelStatus;
    orva3::windows::Progress* progress;
    std::vector<std::string> kept;
};
