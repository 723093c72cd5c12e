/*
 * Registers the FTP server as a systemd service, system-wide when run as root and otherwise for
 * the current user, and removes it again. During an install registerUnit marks its steps in a
 * Registration, and when one fails takeBack undoes what is marked. A successful install leaves a
 * record file under the program folder, from which stop, remove and isInstalled later learn the
 * scope and the unit's path. Failures are gathered as texts for the caller to show.
 */
#include "ServiceUnitFile.h"

#include <dirent.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <win32/path.h>

#include "SystemTool.h"
#include "orva3/ShownPath.h"
#include "orva3/UtilityFormat.h"

const char* const ServiceUnitFile::UNIT_NAME = "orva-ftpd.service";
const char* const ServiceUnitFile::SERVICE_USER = "orva-ftpd";

namespace {

const char* const RECORD_FILE = "\\cnf\\orva-ftpd-unit.txt";
// Empty means the usual systemd folders. It steers only where an install writes the unit; remove
// takes the folder from the record instead.
std::string unitFolderOverride;

std::string linuxOf(const std::string& win32Path)
{
    std::string path;
    win32::toLinuxPath(win32Path, path);
    return path;
}

// A Linux path as the wizards' pages show it (Shift_JIS).
std::string shownOf(const std::string& linuxPath)
{
    std::string stored;
    return win32::fromLinuxPath(linuxPath, stored) ? orva3::ShownPath::toShown(stored) : std::string("?");
}

// One step's text: what failed, on what, and what the tool said.
void fail(std::vector<std::string>& failures, const char* what, const std::string& detail,
          const std::string& said = std::string())
{
    // Gives "what: detail", and adds the tool's own words in full-width brackets only when there
    // are some.
    std::string text = orva3::UtilityFormat::format("%s: %s", what, detail.c_str());
    const std::string tool = SystemTool::said(said);
    if (!tool.empty()) text += "（" + tool + "）";
    failures.push_back(text);
}

bool readText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool writeText(const std::string& path, const std::string& text)
{
    // The text goes to a file beside the target and is renamed over it, so a reader of path finds
    // the old text or the new one. A failure can leave path.new behind, which takeBack deletes.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string replaceAll(std::string text, const std::string& name, const std::string& value)
{
    // The search goes on after the inserted value, not at its start; a value that contains the
    // name itself would otherwise be replaced again without end.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

bool isSystem()
{
    return geteuid() == 0;
}

std::string unitFolder(bool system)
{
    if (!unitFolderOverride.empty()) return unitFolderOverride;
    if (system) return "/etc/systemd/system";
    // An XDG_CONFIG_HOME that is not an absolute path is passed over. With HOME=/home/u and no
    // such variable the folder is /home/u/.config/systemd/user.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/systemd/user";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/systemd/user";
}

// The FTP root inside a home needs the homes visible to the service.
bool rootAllowsProtectHome(const std::string& root)
{
    // These are the trees systemd's ProtectHome=yes hides from a service. The slash added to the
    // prefix keeps whole names apart: "/home/ftp" gives false, while "/homework" matches none and
    // gives true.
    for (const char* homes : {"/home", "/root", "/run/user"}) {
        const std::string prefix = homes;
        if (root == prefix || root.compare(0, prefix.size() + 1, prefix + "/") == 0) return false;
    }
    return true;
}

std::vector<std::string> systemctl(bool system, std::vector<std::string> words)
{
    // Both words go in at the front, the program last, so {"stop", unit} becomes systemctl --user
    // stop unit.
    words.insert(words.begin(), system ? "--system" : "--user");
    words.insert(words.begin(), "systemctl");
    return words;
}

// An entry's owner before the install gave it to the service's user.
struct Owner {
    std::string path;
    uid_t uid;
    gid_t gid;
};

// nftw hands its callback no argument of the caller's, so ownersBelow passes its two containers
// through these pointers. They are set only while it walks; noteOwner must not run at another
// time.
thread_local std::vector<Owner>* ownersFound = nullptr;
thread_local std::set<std::string>* pathsSeen = nullptr;

int noteOwner(const char* path, const struct stat* info, int, struct FTW*)
{
    // An FTP root inside the data folder is walked twice; the set keeps one entry for each path.
    // Returning 0 lets the walk go on.
    if (pathsSeen->insert(path).second) ownersFound->push_back(Owner{path, info->st_uid, info->st_gid});
    return 0;
}

// Every entry below the folders (links as themselves, never followed).
std::vector<Owner> ownersBelow(const std::vector<std::string>& folders)
{
    std::vector<Owner> owners;
    std::set<std::string> seen;
    ownersFound = &owners;
    pathsSeen = &seen;
    // FTW_PHYS reports a link itself rather than its target, which fits the lchown that later
    // restores it. The result is not looked at: a folder that cannot be walked just adds no
    // owners.
    for (const std::string& folder : folders) nftw(folder.c_str(), noteOwner, 32, FTW_PHYS);
    ownersFound = nullptr;
    pathsSeen = nullptr;
    return owners;
}

// The links that enable the unit: <unit folder>/*.wants/orva-ftpd.service
// (and .requires) that lead to it.
std::vector<std::string> enableLinks(const std::string& folder, const std::string& unitPath)
{
    std::vector<std::string> links;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return links;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const auto endsWith = [&](const std::string& suffix) {
            return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        if (!endsWith(".wants") && !endsWith(".requires")) continue;
        const std::string link = folder + "/" + name + "/" + ServiceUnitFile::UNIT_NAME;
        char target[4096];
        // readlink writes no terminating zero, so one byte of the buffer is held back for it. An
        // entry that is missing or is no link gives -1 and is skipped.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = 0;
        // The link's stored text is compared as it stands, without resolving it, so it must be
        // exactly the unit's path.
        if (unitPath == target) links.push_back(link);
    }
    ::closedir(dir);
    return links;
}

// Deletes the unit's enabling links but those in keep, then every link
// folder (*.wants, *.requires) not in foldersBefore that is empty now:
// enabling made it, and disabling leaves it behind.
void deleteEnableLinks(const std::string& folder, const std::string& unitPath, const std::set<std::string>& keep,
                       const std::set<std::string>& foldersBefore, std::vector<std::string>& left)
{
    // enableLinks has finished reading the folders and returns a list, so deleting here does not
    // disturb a running readdir. A link gone in the meantime counts as deleted.
    for (const std::string& link : enableLinks(folder, unitPath)) {
        if (keep.count(link)) continue;
        if (::unlink(link.c_str()) != 0 && errno != ENOENT) fail(left, "サービスを有効にしたリンク", shownOf(link));
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    // The names are collected first and the folders removed after closedir, so that the folder
    // being read does not change under readdir.
    std::vector<std::string> linkFolders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        for (const std::string suffix : {".wants", ".requires"}) {
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                linkFolders.push_back(folder + "/" + name);
        }
    }
    ::closedir(dir);
    // rmdir refuses a folder that still holds something, so one with another unit's links stays,
    // and the refusal needs no report.
    for (const std::string& linkFolder : linkFolders)
        if (!foldersBefore.count(linkFolder)) ::rmdir(linkFolder.c_str());
}

// Full paths rather than bare names, in the form deleteEnableLinks builds for its link folders, so
// that the two can be compared. A folder that cannot be opened gives an empty set.
std::set<std::string> entriesOf(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) names.insert(folder + "/" + entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// What one install did, in order, so that a failure can take all of it back.
struct Registration {
    bool system = false;
    bool userMade = false;
    std::vector<Owner> owners;             // before the folders were given away
    std::vector<std::string> madeFolders;  // the unit folder and those above it that it made
    std::string folder;
    std::string unitPath;
    // Set before the write is tried, as recordWritten and enableTried are before theirs, so that a
    // step that failed halfway is undone too.
    bool unitWritten = false;
    std::string unitBefore;    // the text a reinstall replaced
    bool unitWasThere = false;
    std::string recordPath;
    bool recordWritten = false;
    std::string recordBefore;
    bool recordWasThere = false;
    std::set<std::string> folderEntries;   // the unit folder's entries before enabling
    std::set<std::string> linksBefore;     // a reinstall's enabling, kept
    bool enableTried = false;
};

bool makeFolders(const std::string& folder, std::vector<std::string>& made)
{
    std::vector<std::string> missing;
    struct stat info;
    // Climbs from the wanted folder to the first one that exists. If only /home/u/.config is
    // there, missing holds .config/systemd/user and then .config/systemd; the loop below makes
    // them in the opposite order, parents first.
    for (std::string path = folder; !path.empty() && ::stat(path.c_str(), &info) != 0;) {
        missing.push_back(path);
        const std::size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return false;
        // Noted one at a time, so that when a later mkdir fails takeBack still knows the folders
        // made before it.
        made.push_back(*it);
    }
    // Something may exist at the path without being a folder; the climb above stops at once for
    // it, and this check refuses it.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool registerUnit(Registration& done, const std::string& programDir, const std::string& dataDir,
                  const std::string& rootDir, std::vector<std::string>& failures)
{
    // The checks that can refuse an install (template, blanks in the paths, a unit of another
    // installation) come first, while nothing has been changed and takeBack has nothing to undo.
    const bool system = done.system;
    const std::string templatePath =
        linuxOf(programDir + (system ? "\\cnf\\orva-ftpd.service" : "\\cnf\\orva-ftpd-user.service"));
    std::string unitTemplate;
    if (!readText(templatePath, unitTemplate)) {
        fail(failures, "サービスのユニットファイルの雛形がありません", shownOf(templatePath));
        return false;
    }
    const std::string bin = linuxOf(programDir + "\\bin");
    const std::string data = linuxOf(dataDir);
    const std::string root = linuxOf(rootDir);
    // systemd splits these settings at blanks: a path with one is refused
    // rather than half-named.
    if (bin.find_first_of(" \t\"'\\") != std::string::npos || data.find_first_of(" \t\"'\\") != std::string::npos ||
        root.find_first_of(" \t\"'\\") != std::string::npos) {
        fail(failures, "空白を含むフォルダはサービスに登録できません",
             shownOf(bin) + " " + shownOf(data) + " " + shownOf(root));
        return false;
    }

    done.folder = unitFolder(system);
    done.unitPath = done.folder + "/" + ServiceUnitFile::UNIT_NAME;
    // A unit of that name that this installation did not note belongs to
    // another one: never replaced.
    done.unitWasThere = readText(done.unitPath, done.unitBefore);
    // Without a record noted gives an empty unit path, which differs from this one, so a unit
    // already there is refused in that case as well.
    if (done.unitWasThere && ServiceUnitFile::noted(programDir).unit != done.unitPath) {
        fail(failures, "別のインストールのサービスが登録されています", shownOf(done.unitPath));
        return false;
    }

    std::string record = std::string("scope ") + (system ? "system" : "user") + "\n";
    if (system) {
        // A service user that already exists is used as it is and not marked as made, so takeBack
        // leaves it alone.
        if (getpwnam(ServiceUnitFile::SERVICE_USER) == nullptr) {
            const SystemTool::Result made =
                SystemTool::run({"useradd", "--system", "--user-group", "--home-dir", data, "--no-create-home",
                                 "--shell", "/usr/sbin/nologin", ServiceUnitFile::SERVICE_USER});
            if (made.status != 0) {
                fail(failures, "サービスのユーザを作成できませんでした", ServiceUnitFile::SERVICE_USER, made.output);
                return false;
            }
            done.userMade = true;
        }
        // Must come before the chown: afterwards the previous owners can no longer be read. The
        // list is complete before the first change, so a chown that stops halfway can be taken
        // back as well.
        done.owners = ownersBelow({data, root});
        const std::string owner = std::string(ServiceUnitFile::SERVICE_USER) + ":" + ServiceUnitFile::SERVICE_USER;
        for (const std::string& folder : {data, root}) {
            const SystemTool::Result given = SystemTool::run({"chown", "-R", owner, folder});
            if (given.status != 0) {
                fail(failures, "フォルダの所有者を変更できませんでした", shownOf(folder), given.output);
                return false;
            }
        }
        // Only the two folders themselves go into the record, as in "owner 1000:1000 /srv/ftp".
        // The owners of the entries below them are kept in memory, for takeBack alone.
        for (const Owner& owner : done.owners) {
            if (owner.path == data || owner.path == root)
                record += orva3::UtilityFormat::format("owner %u:%u %s\n", static_cast<unsigned>(owner.uid),
                                                       static_cast<unsigned>(owner.gid), owner.path.c_str());
        }
    }

    if (!makeFolders(done.folder, done.madeFolders)) {
        fail(failures, "サービスのユニットファイルのフォルダを作成できませんでした", shownOf(done.folder));
        return false;
    }
    done.unitWritten = true;
    if (!writeText(done.unitPath, ServiceUnitFile::fill(unitTemplate, bin, data, root, rootAllowsProtectHome(root)))) {
        fail(failures, "サービスのユニットファイルを書き込めませんでした", shownOf(done.unitPath));
        return false;
    }
    record += "unit " + done.unitPath + "\n";
    if (done.userMade) record += "user made\n";
    done.recordPath = linuxOf(programDir + RECORD_FILE);
    // The old record is read before it is overwritten, so that takeBack can put it back.
    done.recordWasThere = readText(done.recordPath, done.recordBefore);
    done.recordWritten = true;
    if (!writeText(done.recordPath, record)) {
        fail(failures, "サービスの記録を書き込めませんでした", shownOf(done.recordPath));
        return false;
    }

    // The manager keeps loaded units in memory, so it has to read the new unit file before the
    // unit is enabled and started.
    const SystemTool::Result reloaded = SystemTool::run(systemctl(system, {"daemon-reload"}));
    if (reloaded.status != 0) {
        fail(failures, "サービスマネージャに設定を読み込ませることができませんでした", ServiceUnitFile::UNIT_NAME,
             reloaded.output);
        return false;
    }
    // Taken right before enabling: link folders and links already there at this moment are not
    // this install's, and takeBack leaves them in place.
    done.folderEntries = entriesOf(done.folder);
    for (const std::string& link : enableLinks(done.folder, done.unitPath)) done.linksBefore.insert(link);
    done.enableTried = true;
    const SystemTool::Result enabled = SystemTool::run(systemctl(system, {"enable", "--now", ServiceUnitFile::UNIT_NAME}));
    if (enabled.status != 0) {
        fail(failures, "サービスを有効にできませんでした", ServiceUnitFile::UNIT_NAME, enabled.output);
        return false;
    }
    return true;
}

// Every step of a failed install undone, last first; what stays is named.
void takeBack(const Registration& done, std::vector<std::string>& left)
{
    // Disabling comes first, while the unit file still exists and the manager knows it. It also
    // stops the server, which would otherwise still run as the user that is deleted further down.
    if (done.enableTried) {
        // A reinstall's unit stays as it was: only a unit of this install
        // is disabled.
        if (!done.unitWasThere) SystemTool::run(systemctl(done.system, {"disable", "--now", ServiceUnitFile::UNIT_NAME}));
        // linksBefore is empty unless the unit was enabled earlier, so for a new unit every link
        // that leads to it goes.
        deleteEnableLinks(done.folder, done.unitPath, done.linksBefore, done.folderEntries, left);
    }
    if (done.unitWritten) {
        ::unlink((done.unitPath + ".new").c_str());
        // A replaced unit gets its old text back and a new one is deleted; one that was never
        // written is already gone, which counts as undone. The manager is then told to read its
        // files again, but only if enabling had been reached.
        const bool undone = done.unitWasThere ? writeText(done.unitPath, done.unitBefore)
                                              : ::unlink(done.unitPath.c_str()) == 0 || errno == ENOENT;
        if (!undone) fail(left, "サービスのユニットファイル", shownOf(done.unitPath));
        else if (done.enableTried)
            SystemTool::run(systemctl(done.system, {"daemon-reload"}));
    }
    // Deepest folder first, since rmdir removes only empty ones. One that has gained other content
    // stays and is named in left.
    for (auto folder = done.madeFolders.rbegin(); folder != done.madeFolders.rend(); ++folder) {
        if (::rmdir(folder->c_str()) != 0 && errno != ENOENT) fail(left, "フォルダ", shownOf(*folder));
    }
    if (done.userMade) {
        const SystemTool::Result deleted = SystemTool::run({"userdel", ServiceUnitFile::SERVICE_USER});
        if (deleted.status != 0) fail(left, "サービスのユーザ", ServiceUnitFile::SERVICE_USER, deleted.output);
    }
    // Each entry back to its owner; an entry gone since is nobody's concern.
    std::set<std::string> notRestored;
    // Owners go back by number, so this works although the user may just have been deleted. lchown
    // changes a link itself and not what it points to. A failure does not stop the loop, so as
    // much as possible is restored.
    for (const Owner& owner : done.owners) {
        if (::lchown(owner.path.c_str(), owner.uid, owner.gid) != 0 && errno != ENOENT)
            notRestored.insert(owner.path);
    }
    for (const std::string& path : notRestored) fail(left, "所有者を元に戻せなかったファイル", shownOf(path));
    // The record is handled last: the old text goes back if there was one, otherwise the file is
    // deleted, so that isInstalled does not find a failed install.
    if (done.recordWritten) {
        ::unlink((done.recordPath + ".new").c_str());
        if (done.recordWasThere) writeText(done.recordPath, done.recordBefore);
        else ::unlink(done.recordPath.c_str());
    }
}

// The record: "scope system|user", "unit PATH", "user made" and, for a
// system unit, "owner UID:GID PATH" of the two folders given to the user.
struct Record : ServiceUnitFile::Noted {
    std::vector<std::pair<std::string, std::string>> owners;  // UID:GID, path
};

Record readRecord(const std::string& programDir)
{
    Record record;
    std::string text;
    // No readable record gives the defaults with present not set, which callers treat as not
    // installed.
    if (!readText(linuxOf(programDir + RECORD_FILE), text)) return record;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key == "scope") record.system = value == "system";
        if (key == "unit") record.unit = value;
        if (key == "user") record.userMade = value == "made";
        if (key == "owner") {
            std::string path;
            // The rest of the line is the path, blanks included: "owner 1000:1000 /srv/my ftp"
            // gives 1000:1000 and /srv/my ftp. A path that is not absolute is dropped, as remove
            // hands these to a recursive chown.
            std::getline(words >> std::ws, path);
            if (!path.empty() && path[0] == '/') record.owners.emplace_back(value, path);
        }
    }
    // The unit line decides: a record without it names nothing that could be stopped or removed.
    record.present = !record.unit.empty();
    return record;
}

}  // namespace

std::string ServiceUnitFile::fill(const std::string& unitTemplate, const std::string& binDir,
                                  const std::string& dataDir, const std::string& rootDir, bool protectHome)
{
    // A name is replaced wherever it stands, and one the template does not use changes nothing, so
    // the system and the user template can go through the same steps.
    std::string unit = unitTemplate;
    unit = replaceAll(unit, "@ORVA_USER@", SERVICE_USER);
    unit = replaceAll(unit, "@ORVA_BIN_DIR@", binDir);
    unit = replaceAll(unit, "@ORVA_DATA_DIR@", dataDir);
    unit = replaceAll(unit, "@ORVA_ROOT_DIR@", rootDir);
    unit = replaceAll(unit, "@ORVA_PROTECT_HOME@", protectHome ? "yes" : "no");
    return unit;
}

void ServiceUnitFile::setUnitFolder(const std::string& linuxFolder)
{
    // An empty text brings back the usual folders.
    unitFolderOverride = linuxFolder;
}

bool ServiceUnitFile::managerAnswers(std::string& reason)
{
    // Asking for the version changes nothing and needs no unit, so it shows only whether the
    // manager can be reached. reason is written only when the answer is false.
    const SystemTool::Result asked = SystemTool::run(systemctl(isSystem(), {"show", "--property=Version"}));
    if (asked.status == 0) return true;
    // A negative status is reported as systemctl missing, any other failure as a manager that
    // cannot be reached, with the tool's own words added.
    if (asked.status < 0) {
        reason = "systemctlがないため、サービスとして登録できません。";
        return false;
    }
    reason = isSystem() ? "systemdに接続できないため、サービスとして登録できません。"
                        : "このユーザのsystemdに接続できないため、サービスとして登録できません。";
    const std::string said = SystemTool::said(asked.output);
    if (!said.empty()) reason += "（" + said + "）";
    return false;
}

bool ServiceUnitFile::install(const std::string& programDir, const std::string& dataDir, const std::string& rootDir,
                              std::vector<std::string>& failures, std::vector<std::string>& left)
{
    // failures says why the install stopped; left names what takeBack could not undo and stays
    // empty when nothing was reported as remaining.
    Registration done;
    done.system = isSystem();
    if (registerUnit(done, programDir, dataDir, rootDir, failures)) return true;
    takeBack(done, left);
    return false;
}

ServiceUnitFile::Noted ServiceUnitFile::noted(const std::string& programDir)
{
    // The result is cut down to its Noted part; the owners stay inside this file, where remove
    // reads them.
    return readRecord(programDir);
}

bool ServiceUnitFile::isInstalled(const std::string& programDir)
{
    return readRecord(programDir).present;
}

void ServiceUnitFile::stop(const std::string& programDir)
{
    // The scope comes from the record, not from who runs this now. The result is not reported, and
    // without a record nothing is done.
    const Record record = readRecord(programDir);
    if (record.present) SystemTool::run(systemctl(record.system, {"stop", UNIT_NAME}));
}

void ServiceUnitFile::remove(const std::string& programDir, std::vector<std::string>& failures)
{
    const Record record = readRecord(programDir);
    if (!record.present) return;
    // Taken from the recorded unit path, so it holds even if the environment now leads unitFolder
    // elsewhere: /etc/systemd/system/orva-ftpd.service gives /etc/systemd/system.
    const std::string folder = record.unit.substr(0, record.unit.rfind('/'));
    const SystemTool::Result disabled = SystemTool::run(systemctl(record.system, {"disable", "--now", UNIT_NAME}));
    // Without a manager that answers, nothing runs the unit: its links and
    // file are all there is to take away.
    std::string reason;
    if (disabled.status != 0 && managerAnswers(reason))
        fail(failures, "サービスを無効にできませんでした", UNIT_NAME, disabled.output);
    // Every entry present now is passed as there before, so only the links are deleted and no link
    // folder is removed; nothing tells here who made those.
    deleteEnableLinks(folder, record.unit, {}, entriesOf(folder), failures);
    if (::unlink(record.unit.c_str()) != 0 && errno != ENOENT)
        fail(failures, "サービスのユニットファイルを削除できませんでした", shownOf(record.unit));
    // After the unit file is gone, so that the manager drops the unit from its memory.
    SystemTool::run(systemctl(record.system, {"daemon-reload"}));
    // Only a user the record says was made by the install is deleted, and one that no longer
    // exists is not an error. The service was disabled and stopped above, as userdel can refuse a
    // user with running processes.
    if (record.userMade && getpwnam(SERVICE_USER) != nullptr) {
        const SystemTool::Result deleted = SystemTool::run({"userdel", SERVICE_USER});
        if (deleted.status != 0) fail(failures, "サービスのユーザを削除できませんでした", SERVICE_USER, deleted.output);
    }
    // What stays of the folders (uploads in an FTP root of its own) goes
    // back to the owner the folder had.
    for (const auto& [owner, path] : record.owners) {
        // lstat does not follow links: a folder that is gone, or has been replaced by a link, is
        // skipped and not handed to the recursive chown.
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        const SystemTool::Result given = SystemTool::run({"chown", "-R", owner, path});
        if (given.status != 0) fail(failures, "フォルダの所有者を元に戻せませんでした", shownOf(path), given.output);
    }
    ::unlink(linuxOf(programDir + RECORD_FILE).c_str());
}
