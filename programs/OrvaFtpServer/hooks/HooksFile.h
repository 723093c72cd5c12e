#pragma once
// The hooks file, cnf\hooks.xml of the data folder: one hook element a
// hook under application/hooks, each with the elements of its rows
// (HookFields.h), Shift_JIS like every settings file, replaced through a
// temporary file and a rename.
//
//   <application><hooks><hook><id>1</id><events>upload</events>...</hook></hooks></application>
//
// Each hook element carries its version (HookFields::VERSION) as its
// attribute version, and hooks the highest version the file ever gave as
// lastVersion: a hook added where one was removed takes a version beyond
// the removed one's, so that a remover who read the old one is refused
// rather than taking the new. A file without them (edited by hand) reads
// as version 0.
//
// A missing file is no hooks. A hook whose value its row refuses (a hand
// edit) is left out and said, never run half-understood; one without an
// action (neither command nor URL) too.
//
// A hook of a file written before retryFor (an earlier release) is read
// as that release's tries meant, under the time bound: its retries equal
// to an earlier default (3 or 10; HookFields::EARLIER_DEFAULT_RETRIES)
// were nobody's choice, so it takes the default of now (no count, a day);
// 0 meant never again (retryFor 0); any other count was chosen by hand and
// stays, within a day. The file is written in the new form at its next
// edit.
#include <string>
#include <vector>

#include "../records/SettingsRecord.h"
#include "orva3/session/Event.h"

// A hook as the runner uses it: texts in UTF-8, the disk's and the
// events' own.
struct Hook {
    long long id = 0;
    std::vector<orva3::session::EventKind> events;
    std::string account;
    std::string path;      // a pattern: * ? [...] (fnmatch)
    std::string command;   // an absolute path, run without a shell
    std::string url;       // https://
    std::string pre;       // "upload", "login" or "" (after the event)
    int timeoutSeconds = 30;
    bool allowOnTimeout = false;
    int retries = 0;  // 0: no count, retryForSeconds alone bounds the tries
    int retryWaitSeconds = 1;
    int retryWaitLimitSeconds = 300;
    int retryForSeconds = 86400;
    bool insecure = false;
    std::string secretFile;
    // The certificates (PEM) a URL's must lead to; empty: the system's.
    std::string caFile;

    bool isPre() const { return !pre.empty(); }
    // Takes the event: its kind (a pre-hook's act), account and path.
    bool matches(const orva3::session::Event& event) const;
};

namespace HooksFile {

// The file below a data folder in the records' form.
std::string pathIn(const std::string& dataDir);

struct Read {
    bool broken = false;                // there, but not a hooks file: nothing taken
    std::vector<SettingsRecord> hooks;  // every hook that reads whole
    std::vector<std::string> refusals;  // what was left out, and why
    long long lastVersion = 0;          // the highest version given so far
};
Read read(const std::string& dataDir);
// False when the file could not be written (the old one stays). The
// file's lastVersion is kept, or raised to the highest hook's.
bool write(const std::string& dataDir, const std::vector<SettingsRecord>& hooks);

// Why a hook cannot be kept ("" when it can): a value its row refuses,
// no action or two, a pre-hook of something else than an upload or a
// login, a post-hook without events. field receives the element of the
// row it names.
std::string refusal(const SettingsRecord& hook, std::string* field = nullptr);
Hook hookOf(const SettingsRecord& hook);
std::vector<Hook> hooksOf(const std::vector<SettingsRecord>& hooks);

}  // namespace HooksFile
