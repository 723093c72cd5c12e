#pragma once
// The local disk as a session's storage: a folder of this machine (a home,
// or the server's root before a login), every client path confined beneath
// it by FileSystemRoot, which holds the folder as a descriptor and finds
// every name beneath it in the same step that acts on it (see
// FileSystemRoot.h and RootDescriptor.h for the trust model). Files are the
// platform's, with Win32's sharing: a file being written is written by one
// writer at a time (a second upload of the name does not open), read by
// any.
//
// FileSystemRoot runs here in UTF-8, the disk's own names, whatever the
// session speaks; every operation runs under that name encoding. A
// location is a real path in the system's form ("C:\srv\ftp\a.txt", C: the
// Linux root), in UTF-8: win32::toLinuxPath under the UTF-8 name encoding
// gives its Linux path. Every capability is the disk's (Capabilities::all).
#include <cstdint>
#include <memory>
#include <string>

#include <win32/types.h>

#include "orva3/file/FileSystemRoot.h"
#include "orva3/storage/Storage.h"

namespace orva3::storage {

class LocalStorage : public Storage {
public:
    // The folder (system text, Shift_JIS: "C:\srv\ftp\user", a relative one
    // against the process's current folder) as the root, the current
    // folder at it. Nothing is checked on disk: a missing root makes every
    // operation fail.
    explicit LocalStorage(const std::string& root);
    // The same root, held as the folder already found (a home found beneath
    // the FTP root's descriptor): never opened again by its path.
    LocalStorage(const std::string& root, file::RootDescriptor folder);
    ~LocalStorage() override;

    // What a Win32 error of the local files means.
    static Fault faultOf(DWORD error);

    Capabilities capabilities() const override;
    bool changeFolder(const std::string& path) override;
    std::string currentFolder() override;
    std::string placeOf(const std::string& path) override;
    std::string entryPlaceOf(const std::string& path) override;
    void setGuard(std::shared_ptr<const PlaceGuard> guard) override;
    std::string location(const std::string& path) override;
    std::string diskPath(const std::string& location) override;
    NameProblem checkNewName(const std::string& path) const override;
    bool stat(const std::string& path, Entry& entry, Facts facts, Fault& fault) override;
    std::int64_t entrySize(const std::string& path) override;
    std::int64_t fileSize(const std::string& path) override;
    std::unique_ptr<FileReader> openRead(const std::string& path, std::int64_t offset, Fault& fault) override;
    using Storage::openWrite;
    std::unique_ptr<FileWriter> openWrite(const std::string& path, WriteMode mode, std::int64_t offset,
                                          Fault& fault, unsigned int newMode) override;
    std::unique_ptr<Listing> list(const std::string& path, Facts facts, Listed& listed) override;
    using Storage::makeFolder;
    Fault makeFolder(const std::string& path, unsigned int mode) override;
    Fault removeFolder(const std::string& path) override;
    Fault remove(const std::string& path) override;
    Fault rename(const std::string& from, const std::string& to) override;
    Fault renameOver(const std::string& from, const std::string& to) override;
    Fault setStatus(const std::string& path, const std::int64_t* modified, const unsigned int* mode) override;
    bool space(Space& space) override;
    bool measure(std::int64_t& bytes, std::int64_t& files) override;
    bool measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files) override;
    FolderKey rootKey() override;
    std::vector<FolderKey> holdingFolders(const std::string& path) override;

    // A folder's key: its device and inode, so the same folder whatever
    // path leads to it (empty for none).
    static FolderKey keyOf(const file::FolderIdentity& folder);

private:
    // The path names a folder (links followed).
    bool foundFolder(const std::string& path);

    file::FileSystemRoot files_;
};

}  // namespace orva3::storage
