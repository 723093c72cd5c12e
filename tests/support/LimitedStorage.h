#pragma once
// A storage that can do less than the one it wraps: the tests' stand-in for
// an object store (which cannot append, resume an upload or write at an
// offset), so that every engine's questions to capabilities() and its
// protocol's refusals are tried against a real storage without one. Not
// part of any shipped program: the engines' tests and the whole-program
// tests' server (OrvaFtpServerCoreDev) link it.
//
// It answers capabilities() with what it was given (none by default), and
// holds the storage to them as a real one would: a call that needs a
// capability it lacks fails with Fault::UNSUPPORTED (false, null) and
// changes nothing, so an engine that forgot to ask meets a failure halfway
// (a 451, a Failure) where one that asked answered up front. Everything
// else is the wrapped storage's own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orva3/storage/Storage.h"

namespace orvatest {

class LimitedStorage : public orva3::storage::Storage {
public:
    using Fault = orva3::storage::Fault;
    using FolderKey = orva3::storage::FolderKey;

    explicit LimitedStorage(std::unique_ptr<Storage> inner, Capabilities allowed = Capabilities::none());

    Capabilities capabilities() const override;
    bool changeFolder(const std::string& path) override;
    std::string currentFolder() override;
    std::string placeOf(const std::string& path) override;
    std::string location(const std::string& path) override;
    std::string diskPath(const std::string& location) override;
    NameProblem checkNewName(const std::string& path) const override;
    bool stat(const std::string& path, orva3::storage::Entry& entry, Facts facts, Fault& fault) override;
    std::int64_t entrySize(const std::string& path) override;
    std::int64_t fileSize(const std::string& path) override;
    std::unique_ptr<orva3::storage::FileReader> openRead(const std::string& path, std::int64_t offset,
                                                         Fault& fault) override;
    using Storage::openWrite;
    std::unique_ptr<orva3::storage::FileWriter> openWrite(const std::string& path, WriteMode mode, std::int64_t offset,
                                                          Fault& fault, unsigned int newMode) override;
    std::unique_ptr<orva3::storage::Listing> list(const std::string& path, Facts facts, Listed& listed) override;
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

    // The calls refused for want of a capability so far: an engine that
    // asks first never reaches one.
    int refusals() const { return refusals_; }

private:
    // The refusal of a call that needs what allowed_ lacks.
    Fault refuse();
    // A move the capabilities allow: a folder only with folderRename.
    bool movable(const std::string& from);

    std::unique_ptr<Storage> inner_;
    Capabilities allowed_;
    int refusals_ = 0;
};

}  // namespace orvatest
