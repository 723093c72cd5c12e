#pragma once
// A logged-in session's files under its account's policy and quota,
// whatever the protocol: the storage of its home, the question whether the
// policy allows what a request needs where its path leads, and the file
// operations that change what the home holds with the quota's room
// reserved before and settled after. A protocol maps its requests onto
// these and each answer onto its own replies (FTP: 550, 552, 553; SFTP: its
// status codes); it writes no rule and no count of its own. On a site whose
// store holds the quota's counts, a store that cannot be asked is its own
// answer (UNAVAILABLE), never a full quota: the client may try again.
//
// Where a path leads is where it resolves to beneath the root, links
// followed (the storage's placeOf): a rule guards what lies in its folder
// however a path reaches it. The checks answer early; the storage asks the
// same rules again (its guard, set here) at the place it resolves and then
// uses, so a link changed between the check and the operation leads
// nowhere a rule forbids.
//
// Checks and operations are apart, so that a protocol asks the policy once
// before a request's work begins (FTP before its 150, from the row of its
// command table) and still runs the operation only when it gets there. A
// path that does not lead beneath the root is allowed by the checks: it
// fails where the storage is asked, as nothing outside is there.
//
// Paths are the storage's (UTF-8 from the root or the current folder, see
// Storage.h); a protocol that speaks another encoding converts at its edge.
//
// Threads: the session's own (as its storage); the quota's counts have
// their own lock.
#include <cstdint>
#include <memory>
#include <string>

#include "orva3/session/QuotaReservation.h"
#include "orva3/session/SessionPolicy.h"
#include "orva3/storage/Storage.h"

namespace orva3::session {

class SessionFiles {
public:
    enum class Verdict {
        DONE,        // allowed, or done
        REFUSED,     // the policy allows no such operation there
        BYTES_FULL,  // the quota has no room left for bytes
        FILES_FULL,  // the quota holds no more entries
        FAILED,      // the storage could not (fault)
        UNAVAILABLE, // the quota's room could not be asked of the site's store
    };

    struct Answer {
        Verdict verdict = Verdict::DONE;
        // REFUSED: the operation asked (SessionPolicy::OP_*, ANY_OPERATION
        // for entering) and where the path leads below the root.
        int operation = 0;
        std::string place;
        // FAILED: why.
        storage::Fault fault = storage::Fault::NONE;

        bool done() const { return verdict == Verdict::DONE; }
        bool quotaFull() const { return verdict == Verdict::BYTES_FULL || verdict == Verdict::FILES_FULL; }
    };

    // One upload's hold on the quota, from before its first byte to its
    // end: the writer takes room block by block (reservation), and finish
    // counts what the file holds then (a cut upload's part included).
    // Going without finish finishes.
    class Upload {
    public:
        Upload(storage::Storage& storage, std::string path, std::int64_t existing,
               std::shared_ptr<AccountUsage> usage, std::int64_t freed);
        ~Upload();
        Upload(const Upload&) = delete;
        Upload& operator=(const Upload&) = delete;

        // The room a writer takes before each block; null when the account
        // keeps no quota (nothing to take).
        QuotaReservation* reservation();
        void finish();

    private:
        friend class SessionFiles;
        storage::Storage& storage_;
        const std::string path_;
        const std::int64_t existing_;
        QuotaReservation reservation_;
        bool finished_ = false;
    };

    // The storage the session stands in before a login (its root's own
    // files; no policy asks anything, no quota is counted).
    explicit SessionFiles(std::unique_ptr<storage::Storage> storage);
    SessionFiles(const SessionFiles&) = delete;
    SessionFiles& operator=(const SessionFiles&) = delete;

    // A login's storage and its account's policy, from now on.
    void setStorage(std::unique_ptr<storage::Storage> storage);
    void setPolicy(SessionPolicy policy);
    // What the session reads and writes (asked through a const session as
    // well: reading a folder changes nothing of the policy or quota).
    storage::Storage& storage() const { return *storage_; }
    const SessionPolicy& policy() const { return policy_; }
    // A client request served: the storage forgets what it learnt of its
    // names meanwhile (Storage::endRequest; nothing before a login).
    void endRequest()
    {
        if (storage_ != nullptr) storage_->endRequest();
    }

    // The policy allows the operation where the path leads ("" the current
    // folder).
    Answer check(int operation, const std::string& path);
    // A folder may be entered: something is allowed there, or in a rule's
    // folder below it (the way to it).
    Answer checkEnter(const std::string& path);
    // Removing what the path names: a folder's rmdir, else a delete.
    Answer checkRemove(const std::string& path);
    // An upload to the path: what it is (see uploadOperation).
    Answer checkUpload(const std::string& path, bool append, std::int64_t offset);
    // A rename's source: rename allowed there, and no rule's folder at or
    // below it (rules name folders by their paths: moving it would take the
    // folder away from its rule).
    Answer checkRenameFrom(const std::string& from);
    // A rename's target: rename allowed there, and everything moved governed
    // as before (no rule's folder at or below either end, the same
    // operations at both).
    Answer checkRenameTo(const std::string& from, const std::string& to);

    // Which operation an upload of the path is: a new file (UPLOAD), an
    // overwrite, or an append (APPE to a file there, or a write from an
    // offset); existing: the size of what is there, -1 for nothing.
    int uploadOperation(const std::string& path, bool append, std::int64_t offset, std::int64_t& existing);

    // An upload about to write (existing as uploadOperation told it): a
    // new file's place in the file quota taken, and room left at all (what
    // a replacing upload frees from its offset on counted first). DONE with
    // the upload's hold, or BYTES_FULL, FILES_FULL or UNAVAILABLE with none.
    Answer startUpload(const std::string& path, bool append, std::int64_t offset, std::int64_t existing,
                       std::unique_ptr<Upload>& upload);
    // One folder (the file quota counts files: none of it), made with the
    // permission bits asked (less the process's umask).
    Answer makeFolder(const std::string& path, unsigned int mode = storage::Storage::NEW_FOLDER_MODE);
    // A file, a link, or an empty folder (FTP's DELE removes either).
    Answer remove(const std::string& path);
    // An empty folder (or a link to one, as the link).
    Answer removeFolder(const std::string& path);
    // Moves an entry; never replaces one. What moves into or out of another
    // account's home (below this one's) counts where it lands, with room
    // reserved there first.
    Answer rename(const std::string& from, const std::string& to);
    // Moves an entry as rename does, but onto the file of the target's name
    // when there is one, replacing it in one step (SFTP's posix-rename): the
    // file it replaced leaves the home's count. Two names of one file (a
    // path onto itself) stay as they are, as rename(2) leaves them, and
    // nothing is counted.
    Answer renameOver(const std::string& from, const std::string& to);
    // A file's size set: cut, or grown with zero bytes (SFTP's SETSTAT of a
    // size). What it grows takes room in the quota first (BYTES_FULL, the
    // file as it was, when there is too little; UNAVAILABLE when the room
    // could not be asked); what it cuts is freed.
    Answer resize(const std::string& path, std::int64_t size);

private:
    // The policy asks nothing (every account before policies existed).
    bool asksNothing() const;
    // The storage asks the policy's rules where each path resolves to, as
    // it uses the place (none when the policy asks nothing).
    void guardStorage();
    // The policy allows the operation on the entry the path names, where
    // its folder resolves to (a removal's, a rename's).
    Answer checkEntry(int operation, const std::string& path);
    Answer refusal(int operation, std::string place) const;
    // The quota what a path names counts in: the home's, or that of the
    // mounted storage it lies in (SessionPolicy::usageAt).
    const std::shared_ptr<AccountUsage>& usageFor(const std::string& path);
    // The counts of the quota the path counts in changed (a removal):
    // nothing without a quota.
    void noteChange(const std::string& path, std::int64_t bytes, std::int64_t files);
    // A rename's move (move: the storage's call) with what it carries
    // counted where it lands when it crosses into or out of another
    // account's home. movedAway: whether the entry left its place; mayStay:
    // the call may succeed and leave it (onto another name of itself).
    template <typename Move>
    Answer moveCounted(const std::string& from, const std::string& to, Move move, bool mayStay, bool& movedAway);

    std::unique_ptr<storage::Storage> storage_;
    SessionPolicy policy_;
};

}  // namespace orva3::session
