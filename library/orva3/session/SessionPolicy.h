#pragma once
// What one account's sessions may do, set at the login: the operations it is
// denied (a set of OP_* bits; none denied allows everything), folder rules
// that replace that set below a folder of the home (the longest rule that
// holds the path wins), its own download and upload speeds and its quota's
// usage. The session asks allows() where it acts on a path, with the path
// as resolved beneath its root (the storage's placeOf).
//
// Paths of the rules and of the questions are the disk's own names ("/" and
// the names below the root, UTF-8), so a Shift_JIS and a UTF-8 session of
// the same account meet the same rules.
#include <memory>
#include <string>
#include <vector>

#include "orva3/session/AccountUsage.h"

namespace orva3::session {

struct SessionPolicy {
    enum Operation {
        OP_LIST = 1,
        OP_DOWNLOAD = 2,
        OP_UPLOAD = 4,     // a new file
        OP_OVERWRITE = 8,  // STOR over an existing file
        OP_APPEND = 16,    // APPE, and STOR resumed at a REST offset
        OP_DELETE = 32,
        OP_RENAME = 64,
        OP_MKDIR = 128,
        OP_RMDIR = 256,
    };
    static constexpr int ALL_OPERATIONS = 511;
    // What a session entering a folder needs (mayEnter), as the records
    // name it: "any".
    static constexpr int ANY_OPERATION = ALL_OPERATIONS;

    struct FolderRule {
        std::string path;  // "/inbox": the disk's names below the home
        int allowed = 0;   // the operations allowed there
    };

    int denied = 0;
    std::vector<FolderRule> folders;
    // KiB/s; 0: the server's session limit.
    int downloadKiB = 0;
    int uploadKiB = 0;
    // Null: no quota is kept.
    std::shared_ptr<AccountUsage> usage;
    // A storage mounted in the account's tree keeps a quota of its own:
    // what lies at or below its folder counts there, not in usage.
    struct MountUsage {
        std::string path;  // "/archive", as placeOf names it
        std::shared_ptr<AccountUsage> usage;  // null: no quota kept there
    };
    std::vector<MountUsage> mounts;
    // The kept counts of every account's home, for what a rename moves
    // into or out of a home below this one's (null: none asked).
    AccountUsages* homes = nullptr;

    // The quota what lies at a place counts in: the deepest mount's that
    // holds it, else the home's (null: none kept).
    const std::shared_ptr<AccountUsage>& usageAt(const std::string& place) const;

    // Whether the operation is allowed at the path ("/" the home itself).
    bool allows(int operation, const std::string& path) const;
    // The operations allowed at the path.
    int operationsAt(const std::string& path) const;
    // A session may enter the folder: some operation is allowed there, or
    // in a rule's folder below it (the way to it).
    bool mayEnter(const std::string& path) const;
    // A rule's folder lies at or below the path: moving what is there
    // would take the rule's folder away from the rule (rules follow names,
    // not folders).
    bool holdsRule(const std::string& path) const;
    // Moving what is at from to to leaves every path beneath it governed
    // as before: no rule's folder lies at or below either end, and the
    // same operations hold at both.
    bool keepsRules(const std::string& from, const std::string& to) const;

    // The operations' names as the admin command, the records and the
    // files' rules write them: "list", "download", ... "rmdir"; "any" for
    // ANY_OPERATION.
    static const char* name(int operation);
    // Names separated by commas (blanks around them ignored; "none" and the
    // empty text: no operation) into bits; false for a word that is none.
    static bool parse(const std::string& text, int& operations);
    // The names of the bits, in the order of the bits, ", " between; "none"
    // for 0.
    static std::string format(int operations);

    // Folder rules as one text, a rule a line: "PATH=OPS" (OPS as parse
    // takes them). Lines that are no rule are skipped by read.
    static std::vector<FolderRule> readRules(const std::string& text);
    static std::string writeRules(const std::vector<FolderRule>& rules);
    // A rule's path in its kept form: "/" first, no trailing "/", runs of
    // "/" squeezed; empty for a path with "." or ".." steps or control bytes.
    static std::string rulePath(const std::string& path);
};

}  // namespace orva3::session
