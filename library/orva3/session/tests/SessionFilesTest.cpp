// A session's files under its account's policy and quota, driven by a
// protocol of a few lines that is not FTP: each line a request, each answer
// a word, so that what any protocol gets from the core is read in a table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../file/tests/TempTree.h"
#include "orva3/session/SessionFiles.h"
#include "orva3/storage/LocalStorage.h"
#include "orva3/storage/MountedStorage.h"

using orva3::file::testing::TempTree;
using orva3::session::AccountUsage;
using orva3::session::AccountUsages;
using orva3::session::SessionFiles;
using orva3::session::SessionPolicy;
using orva3::storage::Fault;
using orva3::storage::LocalStorage;
using orva3::storage::Storage;

namespace {

// "get PATH", "put PATH N", "append PATH N", "mkdir PATH", "rm PATH",
// "rmdir PATH", "mv FROM TO", "over FROM TO" (a rename onto a file),
// "size PATH N", "cd PATH": checked, then done, as a protocol does. Answers "done", "refused OPERATION PLACE", "bytes full", "files
// full", "cut at N" (an upload stopped at the quota), or "failed FAULT".
class TestProtocol {
public:
    explicit TestProtocol(SessionFiles& files) : files(files) {}

    std::string run(const std::string& line)
    {
        std::istringstream words(line);
        std::string verb, path, other;
        words >> verb >> path >> other;
        SessionFiles::Answer answer;
        if (verb == "get") {
            answer = files.check(SessionPolicy::OP_DOWNLOAD, path);
            if (answer.done() && files.storage().fileSize(path) < 0) answer = failed(Fault::NOT_FOUND);
        } else if (verb == "put" || verb == "append") {
            return upload(path, verb == "append", std::stoll(other));
        } else if (verb == "mkdir") {
            answer = files.check(SessionPolicy::OP_MKDIR, path);
            if (answer.done()) answer = files.makeFolder(path);
        } else if (verb == "rm") {
            answer = files.checkRemove(path);
            if (answer.done()) answer = files.remove(path);
        } else if (verb == "rmdir") {
            answer = files.check(SessionPolicy::OP_RMDIR, path);
            if (answer.done()) answer = files.removeFolder(path);
        } else if (verb == "mv") {
            answer = files.checkRenameFrom(path);
            if (answer.done()) answer = files.checkRenameTo(path, other);
            if (answer.done()) answer = files.rename(path, other);
        } else if (verb == "over") {
            answer = files.checkRenameFrom(path);
            if (answer.done()) answer = files.checkRenameTo(path, other);
            if (answer.done()) answer = files.renameOver(path, other);
        } else if (verb == "size") {
            answer = files.check(SessionPolicy::OP_OVERWRITE, path);
            if (answer.done()) answer = files.resize(path, std::stoll(other));
        } else if (verb == "cd") {
            answer = files.checkEnter(path);
            if (answer.done() && !files.storage().changeFolder(path)) answer = failed(Fault::NOT_FOUND);
        }
        return wordOf(answer);
    }

    std::vector<std::string> run(const std::vector<std::string>& lines)
    {
        std::vector<std::string> answers;
        for (const std::string& line : lines) answers.push_back(run(line));
        return answers;
    }

private:
    std::string upload(const std::string& path, bool append, std::int64_t bytes)
    {
        std::int64_t existing = -1;
        SessionFiles::Answer answer = files.checkUpload(path, append, 0);
        files.uploadOperation(path, append, 0, existing);
        std::unique_ptr<SessionFiles::Upload> upload;
        if (answer.done()) answer = files.startUpload(path, append, 0, existing, upload);
        if (!answer.done()) return wordOf(answer);
        Fault fault = Fault::NONE;
        auto writer = files.storage().openWrite(path, append ? Storage::WriteMode::APPEND : Storage::WriteMode::REPLACE,
                                                0, fault);
        if (writer == nullptr) return wordOf(failed(fault));
        // Room is taken before each byte is written, as a protocol's writer
        // takes it before each block.
        std::int64_t written = 0;
        for (; written < bytes; ++written) {
            if (upload->reservation() != nullptr && upload->reservation()->take(1) != 1) break;
            if (writer->write("x", 1) != 1) return wordOf(failed(writer->fault()));
        }
        writer.reset();
        upload->finish();
        return written < bytes ? "cut at " + std::to_string(written) : "done";
    }

    static SessionFiles::Answer failed(Fault fault)
    {
        SessionFiles::Answer answer;
        answer.verdict = SessionFiles::Verdict::FAILED;
        answer.fault = fault;
        return answer;
    }

    static std::string wordOf(const SessionFiles::Answer& answer)
    {
        switch (answer.verdict) {
        case SessionFiles::Verdict::DONE: return "done";
        case SessionFiles::Verdict::REFUSED:
            return std::string("refused ") + SessionPolicy::name(answer.operation) + " " + answer.place;
        case SessionFiles::Verdict::BYTES_FULL: return "bytes full";
        case SessionFiles::Verdict::FILES_FULL: return "files full";
        case SessionFiles::Verdict::FAILED: return std::string("failed ") + orva3::storage::faultName(answer.fault);
        case SessionFiles::Verdict::UNAVAILABLE: return "unavailable";
        }
        return "?";
    }

    SessionFiles& files;
};

// The accounts' homes by folder, as the server's list of accounts answers.
class Homes : public AccountUsages {
public:
    std::vector<std::shared_ptr<AccountUsage>> homesAmong(
        const std::vector<orva3::storage::FolderKey>& folders) override
    {
        std::vector<std::shared_ptr<AccountUsage>> found;
        for (const auto& usage : usages) {
            for (const auto& folder : folders) {
                if (usage->isHome(folder)) found.push_back(usage);
            }
        }
        return found;
    }
    std::vector<std::shared_ptr<AccountUsage>> usages;
};

// <temp>/site holds the homes: home (a.txt, in/drop, hidden/h.txt) and
// other; <temp>/outside what no session may reach.
class SessionFilesTest : public ::testing::Test {
protected:
    SessionFilesTest()
    {
        tree.dir("site/home/in/drop");
        tree.dir("site/home/hidden");
        tree.dir("site/other");
        tree.dir("outside");
        tree.file("site/home/a.txt", "1234");
        tree.file("site/home/hidden/h.txt", "H");
        tree.file("outside/secret.txt", "S");
    }

    std::unique_ptr<SessionFiles> filesOf(const std::string& home, SessionPolicy policy)
    {
        auto files = std::make_unique<SessionFiles>(std::make_unique<LocalStorage>(tree.win(home)));
        files->setPolicy(std::move(policy));
        return files;
    }

    // A quota counted from the home as a login counts it.
    std::shared_ptr<AccountUsage> usageOf(const std::string& home, std::int64_t bytes, std::int64_t files)
    {
        auto usage = std::make_shared<AccountUsage>();
        usage->setQuota(bytes, files);
        AccountUsage::Counts counts;
        LocalStorage storage(tree.win(home));
        EXPECT_TRUE(storage.measure(counts.bytes, counts.files));
        usage->setUsage(counts);
        usage->setHome(storage.rootKey());
        return usage;
    }

    TempTree tree;
};

}  // namespace

TEST_F(SessionFilesTest, ThePolicyIsAskedWhereEachRequestsPathLeads)
{
    SessionPolicy policy;
    policy.denied = SessionPolicy::OP_DELETE;
    policy.folders = SessionPolicy::readRules("/in/drop=upload\n/hidden=none");
    const auto files = filesOf("site/home", policy);
    TestProtocol protocol(*files);
    const std::vector<std::pair<std::string, std::string>> script = {
        {"get a.txt", "done"},
        {"rm a.txt", "refused delete /a.txt"},
        {"get hidden/h.txt", "refused download /hidden/h.txt"},
        {"get in/../hidden/h.txt", "refused download /hidden/h.txt"},
        {"cd hidden", "refused any /hidden"},
        {"put in/drop/x.txt 3", "done"},
        {"get in/drop/x.txt", "refused download /in/drop/x.txt"},
        {"put in/drop/x.txt 3", "refused overwrite /in/drop/x.txt"},
        {"mkdir in/drop/sub", "refused mkdir /in/drop/sub"},
        // The way to the drop box stays open; no rename takes a rule's
        // folder away or moves a name where another rule governs it.
        {"cd in", "done"},
        {"mv /in renamed", "refused rename /in"},
        {"mv /a.txt /hidden/a.txt", "refused rename /hidden/a.txt"},
        {"mv /a.txt /b.txt", "done"},
        // Outside the root nothing is there to allow or refuse.
        {"get ../../outside/secret.txt", "failed not found"},
        {"get /../outside/secret.txt", "failed not found"},
    };
    for (const auto& [line, answer] : script) EXPECT_EQ(answer, protocol.run(line)) << line;

    // The empty policy asks nothing.
    const auto open = filesOf("site/home", SessionPolicy());
    TestProtocol anything(*open);
    EXPECT_EQ("done", anything.run("get hidden/h.txt"));
    EXPECT_EQ("done", anything.run("rm hidden/h.txt"));
}

TEST_F(SessionFilesTest, ARuleGuardsItsFolderWhicheverLinkLeadsThere)
{
    // Links a local process made in the home: to the denied folder, a chain
    // to it, to the folder above it, to a file in it, and one that leads to
    // a name not there yet.
    tree.link("hidden", "site/home/lnk");
    tree.link("lnk", "site/home/chain");
    tree.link("..", "site/home/in/up");
    tree.link("hidden/h.txt", "site/home/f");
    tree.link("hidden/new.txt", "site/home/dangling");
    tree.link("in", "site/home/inlink");
    SessionPolicy policy;
    policy.folders = SessionPolicy::readRules("/hidden=none");
    const auto files = filesOf("site/home", policy);
    TestProtocol protocol(*files);
    const std::vector<std::pair<std::string, std::string>> script = {
        {"get lnk/h.txt", "refused download /hidden/h.txt"},
        {"get chain/h.txt", "refused download /hidden/h.txt"},
        {"get in/up/hidden/h.txt", "refused download /hidden/h.txt"},
        {"get /in/up//./hidden/h.txt", "refused download /hidden/h.txt"},
        {"get f", "refused download /hidden/h.txt"},
        {"put lnk/x.txt 1", "refused upload /hidden/x.txt"},
        {"put dangling 1", "refused upload /hidden/new.txt"},
        {"put f 1", "refused overwrite /hidden/h.txt"},
        {"mkdir lnk/sub", "refused mkdir /hidden/sub"},
        {"rm lnk/h.txt", "refused delete /hidden/h.txt"},
        {"mv lnk/h.txt /h.txt", "refused rename /hidden/h.txt"},
        {"cd lnk", "refused any /hidden"},
        // A link that stays in allowed folders is followed as before.
        {"put inlink/y.txt 2", "done"},
        {"get in/y.txt", "done"},
        // The link is an entry of its own folder: removing it touches
        // nothing it leads to.
        {"rm chain", "done"},
    };
    for (const auto& [line, answer] : script) EXPECT_EQ(answer, protocol.run(line)) << line;
    EXPECT_EQ("H", tree.read("site/home/hidden/h.txt"));
    EXPECT_FALSE(tree.exists("site/home/hidden/x.txt"));
    EXPECT_FALSE(tree.exists("site/home/hidden/new.txt"));

    // The storage asks the same rules at the place it resolves and then
    // uses: a protocol that acted without asking (or a link changed after
    // it asked) reaches nothing of the folder.
    Storage& storage = files->storage();
    Fault fault = Fault::NONE;
    EXPECT_EQ(nullptr, storage.openRead("lnk/h.txt", 0, fault));
    EXPECT_EQ(Fault::DENIED, fault);
    EXPECT_EQ(nullptr, storage.openRead("f", 0, fault));
    EXPECT_EQ(nullptr, storage.openWrite("lnk/x.txt", Storage::WriteMode::NEW, 0, fault));
    EXPECT_EQ(nullptr, storage.openWrite("dangling", Storage::WriteMode::REPLACE, 0, fault));
    Storage::Listed listed = Storage::Listed::FOLDER;
    EXPECT_EQ(nullptr, storage.list("lnk", Storage::Facts::NAMES, listed));
    EXPECT_EQ(Storage::Listed::NOTHING, listed);
    EXPECT_EQ(nullptr, storage.list("in/up/hidden", Storage::Facts::NAMES, listed));
    EXPECT_NE(Fault::NONE, storage.makeFolder("lnk/sub"));
    EXPECT_NE(Fault::NONE, storage.remove("lnk/h.txt"));
    EXPECT_NE(Fault::NONE, storage.rename("lnk/h.txt", "/h.txt"));
    EXPECT_FALSE(storage.changeFolder("lnk"));
    EXPECT_EQ("H", tree.read("site/home/hidden/h.txt"));
    EXPECT_FALSE(tree.exists("site/home/hidden/x.txt"));
    EXPECT_FALSE(tree.exists("site/home/hidden/sub"));
    // What the rules allow is still served through a link.
    auto reader = storage.openRead("inlink/y.txt", 0, fault);
    EXPECT_NE(nullptr, reader);
}

TEST_F(SessionFilesTest, TheQuotaIsReservedBeforeAndSettledAfterEveryChange)
{
    // The home holds a.txt (4 bytes) and hidden/h.txt (1 byte), and the
    // folders in, in/drop and hidden: 5 bytes in 2 files.
    SessionPolicy policy;
    policy.usage = usageOf("site/home", 12, 4);
    const auto files = filesOf("site/home", policy);
    TestProtocol protocol(*files);
    const std::vector<std::pair<std::string, std::string>> script = {
        {"put b.txt 4", "done"},       // 9 bytes, 3 files
        {"put c.txt 5", "cut at 3"},  // 12 bytes (the part that fit stays), 4 files
        {"put d.txt 1", "files full"},
        {"mkdir sub", "done"},         // a folder is no file: made at the full file quota
        {"rm b.txt", "done"},            // 8 bytes, 3 files
        {"put a.txt 8", "done"},         // a.txt replaced: its 4 bytes were the upload's own
        {"append c.txt 1", "bytes full"},
        {"rmdir sub", "done"},
        {"mkdir sub", "done"},
        {"rm in/drop", "done"},          // DELE of an empty folder
        {"rmdir missing", "failed not found"},
    };
    for (const auto& [line, answer] : script) EXPECT_EQ(answer, protocol.run(line)) << line;
    // What was counted is what the disk holds.
    std::int64_t bytes = -1;
    std::int64_t entries = -1;
    ASSERT_TRUE(files->storage().measure(bytes, entries));
    EXPECT_EQ(bytes, policy.usage->getUsage().bytes);
    EXPECT_EQ(entries, policy.usage->getUsage().files);
    EXPECT_EQ(0, policy.usage->getReserved().bytes);
    EXPECT_EQ(0, policy.usage->getReserved().files);
}

TEST_F(SessionFilesTest, WhatARenameMovesIntoAnotherHomeCountsThere)
{
    Homes homes;
    const auto home = usageOf("site/home", 0, 0);
    const auto other = usageOf("site/other", 3, 0);
    homes.usages = {home, other};
    // An administrator whose root holds both homes.
    SessionPolicy policy;
    policy.homes = &homes;
    const auto files = filesOf("site", policy);
    TestProtocol protocol(*files);
    EXPECT_EQ("bytes full", protocol.run("mv home/a.txt other/a.txt")) << "4 bytes into a home with room for 3";
    EXPECT_EQ("done", protocol.run("mv home/hidden/h.txt other/h.txt"));
    EXPECT_EQ(1, other->getUsage().bytes);
    EXPECT_EQ(1, other->getUsage().files);
    EXPECT_EQ(4, home->getUsage().bytes);
    EXPECT_EQ("failed not found", protocol.run("mv home/missing other/missing"));
    EXPECT_EQ(0, other->getReserved().bytes);
}

// A rename onto a file takes the file it replaces out of the count; one
// onto itself (by the same name, another text of it, or a second name of
// the same file) replaces nothing and counts nothing; a size set takes
// room as it grows and frees it as it cuts. After each the count is what
// the disk holds.
TEST_F(SessionFilesTest, ReplacingRenamesAndSizesCountWhatTheDiskHolds)
{
    tree.file("site/home/b.txt", "123456");
    ASSERT_EQ(0, ::link(tree.posix("site/home/b.txt").c_str(), tree.posix("site/home/b2.txt").c_str()));
    SessionPolicy policy;
    policy.usage = usageOf("site/home", 40, 0);
    const auto files = filesOf("site/home", policy);
    TestProtocol protocol(*files);
    const auto countsHeld = [&](const std::string& after) {
        std::int64_t bytes = -1;
        std::int64_t entries = -1;
        ASSERT_TRUE(files->storage().measure(bytes, entries));
        EXPECT_EQ(bytes, policy.usage->getUsage().bytes) << after;
        EXPECT_EQ(entries, policy.usage->getUsage().files) << after;
        EXPECT_EQ(0, policy.usage->getReserved().bytes) << after;
    };
    const std::vector<std::pair<std::string, std::string>> script = {
        {"over a.txt a.txt", "done"},
        {"over a.txt ./in/../a.txt", "done"},
        {"over b.txt b2.txt", "done"},  // two names of one file stay as they are
        {"over a.txt b.txt", "done"},   // b.txt's 6 bytes go (its other name keeps them)
        {"size b.txt 30", "done"},
        {"size b.txt 40", "bytes full"},
        {"size b.txt 2", "done"},
        {"size in 2", "failed is a folder"},
        {"size missing.txt 2", "failed not found"},
        {"over missing.txt b.txt", "failed not found"},
    };
    for (const auto& [line, answer] : script) {
        EXPECT_EQ(answer, protocol.run(line)) << line;
        countsHeld(line);
    }
    EXPECT_EQ(2, files->storage().entrySize("b.txt"));
    EXPECT_EQ(6, files->storage().entrySize("b2.txt"));
    EXPECT_EQ(-1, files->storage().entrySize("a.txt"));
}

// A home with two storages mounted in its tree, each with a quota of its
// own: what lies below a mount counts there, a move between them leaves
// the one and is charged to the other (refused when it has no room, and
// then nothing moves), and the account's rules name a mount's folders as
// folders of its tree.
TEST_F(SessionFilesTest, EachMountedStorageKeepsItsOwnQuotaAndAMoveCarriesItsCount)
{
    tree.dir("site/archive/in");
    tree.dir("site/shared");
    tree.file("site/shared/s.txt", "123456");
    std::vector<orva3::storage::MountedStorage::Mount> mounts;
    mounts.push_back({"/archive", std::make_unique<LocalStorage>(tree.win("site/archive"))});
    mounts.push_back({"/shared", std::make_unique<LocalStorage>(tree.win("site/shared"))});
    SessionPolicy policy;
    policy.usage = usageOf("site/home", 100, 0);  // 5 bytes in 2 files
    policy.mounts = {{"/archive", usageOf("site/archive", 10, 0)}, {"/shared", usageOf("site/shared", 8, 1)}};
    policy.folders = {{"/archive/in", SessionPolicy::OP_LIST | SessionPolicy::OP_UPLOAD}};
    SessionFiles files(std::make_unique<orva3::storage::MountedStorage>(
        std::make_unique<LocalStorage>(tree.win("site/home")), std::move(mounts)));
    files.setPolicy(policy);
    TestProtocol protocol(files);
    const auto& home = policy.usage;
    const auto& archive = policy.mounts[0].usage;
    const auto& shared = policy.mounts[1].usage;
    struct Step {
        const char* line;
        const char* answer;
        std::int64_t home, archive, shared;  // bytes counted after it
    };
    const Step steps[] = {
        {"put /archive/b.txt 6", "done", 5, 6, 6},
        {"put /archive/c.txt 6", "cut at 4", 5, 10, 6},
        {"put /x.txt 20", "done", 25, 10, 6},
        {"mv /x.txt /archive/x.txt", "bytes full", 25, 10, 6},
        {"mv /a.txt /shared/a.txt", "files full", 25, 10, 6},  // one file there already
        {"mv /archive/b.txt /x2.txt", "done", 31, 4, 6},
        {"put /shared/t.txt 1", "files full", 31, 4, 6},
        {"rm /shared/s.txt", "done", 31, 4, 0},
        {"mv /archive/c.txt /shared/c.txt", "done", 31, 0, 4},
        {"over /shared/c.txt /a.txt", "done", 31, 0, 0},  // a.txt's 4 bytes replaced by c.txt's 4
        {"put /archive/in/new.txt 2", "done", 31, 2, 0},
        {"rm /archive/in/new.txt", "refused delete /archive/in/new.txt", 31, 2, 0},
        {"rmdir /archive", "failed denied", 31, 2, 0},
        {"mv /shared /old", "failed denied", 31, 2, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.answer, protocol.run(step.line)) << step.line;
        EXPECT_EQ(step.home, home->getUsage().bytes) << step.line;
        EXPECT_EQ(step.archive, archive->getUsage().bytes) << step.line;
        EXPECT_EQ(step.shared, shared->getUsage().bytes) << step.line;
    }
    // Each count is what its storage holds, and nothing stays reserved.
    struct Held {
        const char* folder;
        const std::shared_ptr<AccountUsage>& usage;
    };
    for (const Held& held : {Held{"site/home", home}, Held{"site/archive", archive}, Held{"site/shared", shared}}) {
        LocalStorage storage(tree.win(held.folder));
        std::int64_t bytes = -1;
        std::int64_t entries = -1;
        ASSERT_TRUE(storage.measure(bytes, entries));
        EXPECT_EQ(bytes, held.usage->getUsage().bytes) << held.folder;
        EXPECT_EQ(entries, held.usage->getUsage().files) << held.folder;
        EXPECT_EQ(0, held.usage->getReserved().bytes) << held.folder;
        EXPECT_EQ(0, held.usage->getReserved().files) << held.folder;
    }
}
