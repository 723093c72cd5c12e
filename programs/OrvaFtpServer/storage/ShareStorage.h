#pragma once
// What a share link's session sees of an account's home: the shared folder
// and nothing else. Every file operation goes to a storage rooted at the
// shared folder itself (found beneath the home's descriptor, so a path a
// client names, or a link planted inside, never leads out of the shared
// folder, let alone the home); what the account's policy and quota ask
// goes to the home: where a path leads is answered as a place below the
// home ("/inbox/a.txt" for "/a.txt" of a share of "/inbox"), so the
// account's folder rules hold as for its own sessions, and the quota
// counts the home. A shared folder reached through a link is placed where
// the link leads, so the rules of that folder guard it.
#include <memory>
#include <string>

#include "orva3/storage/Storage.h"

class ShareStorage : public orva3::storage::Storage {
public:
    // home: the account's home; shared: the shared folder's own storage;
    // place: the shared folder below the home ("/inbox"; "/" the home).
    ShareStorage(std::unique_ptr<Storage> home, std::unique_ptr<Storage> shared, std::string place);
    ~ShareStorage() override;

    Capabilities capabilities() const override;
    Capabilities capabilitiesAt(const std::string& path) const override;
    bool folderMoves(const std::string& from, const std::string& to) const override;
    bool changeFolder(const std::string& path) override;
    std::string currentFolder() override;
    std::string placeOf(const std::string& path) override;
    std::string entryPlaceOf(const std::string& path) override;
    void setGuard(std::shared_ptr<const orva3::storage::PlaceGuard> guard) override;
    void endRequest() override
    {
        home_->endRequest();
        shared_->endRequest();
    }
    std::string location(const std::string& path) override;
    std::string diskPath(const std::string& location) override;
    NameProblem checkNewName(const std::string& path) const override;
    bool stat(const std::string& path, orva3::storage::Entry& entry, Facts facts,
              orva3::storage::Fault& fault) override;
    std::int64_t entrySize(const std::string& path) override;
    std::int64_t fileSize(const std::string& path) override;
    std::unique_ptr<orva3::storage::FileReader> openRead(const std::string& path, std::int64_t offset,
                                                         orva3::storage::Fault& fault) override;
    using Storage::openWrite;
    std::unique_ptr<orva3::storage::FileWriter> openWrite(const std::string& path, WriteMode mode,
                                                          std::int64_t offset, orva3::storage::Fault& fault,
                                                          unsigned int newMode) override;
    std::unique_ptr<orva3::storage::Listing> list(const std::string& path, Facts facts, Listed& listed) override;
    using Storage::makeFolder;
    orva3::storage::Fault makeFolder(const std::string& path, unsigned int mode) override;
    orva3::storage::Fault removeFolder(const std::string& path) override;
    orva3::storage::Fault remove(const std::string& path) override;
    orva3::storage::Fault rename(const std::string& from, const std::string& to) override;
    orva3::storage::Fault renameOver(const std::string& from, const std::string& to) override;
    orva3::storage::Fault setStatus(const std::string& path, const std::int64_t* modified,
                                    const unsigned int* mode) override;
    std::string lastRefusal() const override { return shared_->lastRefusal(); }
    bool space(Space& space) override;
    bool measure(std::int64_t& bytes, std::int64_t& files) override;
    bool measureEntry(const std::string& path, std::int64_t& bytes, std::int64_t& files) override;
    orva3::storage::FolderKey rootKey() override;
    std::vector<orva3::storage::FolderKey> holdingFolders(const std::string& path) override;

private:
    std::unique_ptr<Storage> home_;
    std::unique_ptr<Storage> shared_;
    std::string place_;
    // The shared folder's place is where its path resolved to when the
    // storage was made, and the folder shared_ holds.
    bool placeKnown_ = true;
};
