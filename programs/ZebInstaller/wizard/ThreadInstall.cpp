#include "ThreadInstall.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <win32/path.h>

#include "../../OrvaFtpServer/records/AccessAccount.h"
#include "../../OrvaFtpServer/records/AccountFields.h"
#include "../../OrvaFtpServer/records/AccessConfig.h"
#include "../../OrvaFtpServer/records/AccessSettings.h"
#include "../../OrvaFtpServer/records/DataLogSettings.h"
#include "../../OrvaFtpServer/records/PasswordKey.h"
#include "../../OrvaFtpServer/records/SecretFiles.h"
#include "../../OrvaFtpServer/records/ServiceUnitFile.h"
#include "InstallerGlobals.h"
#include "orva3/ShownPath.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"
#include "orva3/UtilitySystemError.h"
#include "orva3/file/FileSystem.h"
#include "orva3/windows/Shell/UtilityShell.h"

namespace {

// The programs of the installation, as their files are named on this system.
const std::string INSTALLER_PROGRAM = "ZebInstaller";
const std::string SERVER_PROGRAM = "OrvaFtpServer";
const std::string UNINSTALLER_PROGRAM = "ZebUnInstaller";

const std::string copyingSuffix = "へコピーしています...";
// Name, attributes, size and times; no owner or access-list look-ups.
constexpr int treeInformation = 30;
// Added to the range beyond the entries; the run itself makes two steps.
constexpr int extraSteps = 3;

struct Shortcut {
    const char* baseName;  // the file's name without ".desktop"
    std::string target;
    std::string workingDirectory;
    const char* description;
    std::string icon;  // shown by the desktop's menu
};

}  // namespace

ThreadInstall::ThreadInstall() : statusLabel(nullptr), progressBar(nullptr) {}

// The run must be over before the object goes; the install page never lets
// the wizard close while it runs.
ThreadInstall::~ThreadInstall() { close(); }

void ThreadInstall::setup(std::string text, orva3::windows::Label* status, orva3::windows::Progress* progress) {
    keptText = std::move(text);
    statusLabel = status;
    progressBar = progress;
}

std::string ThreadInstall::distributionFolder() { return "..\\..\\..\\data"; }

bool ThreadInstall::keepsDataFiles(const std::string& dataDir) {
    return orva3::UtilityFile::exists(dataDir + "\\cnf\\config.xml") ||
           orva3::UtilityFile::exists(dataDir + "\\dat\\account.xml");
}

const std::vector<std::string>& ThreadInstall::getFailures() const { return failures; }

const std::vector<std::string>& ThreadInstall::getLeft() const { return left; }

void ThreadInstall::status(const std::string& text) {
    if (statusLabel) statusLabel->setText(text);
}

namespace {

std::string shown(const std::string& path) { return orva3::ShownPath::toShown(path); }

std::string linuxForm(const std::string& path) {
    std::string linux;
    return win32::toLinuxPath(path, linux) ? linux : std::string();
}

bool readWhole(const std::string& linuxPath, std::string& text) {
    std::ifstream in(linuxPath, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

void ThreadInstall::step() {
    if (progressBar) progressBar->stepIt();
}

void ThreadInstall::fail(const char* what, const std::string& path, DWORD error) {
    std::string line = orva3::UtilityFormat::format("%s: %s", what, shown(path).c_str());
    // Why, where the system said: the person mends the cause before the
    // next try.
    const std::string reason = orva3::UtilitySystemError::describe(error);
    if (!reason.empty()) line += "（" + reason + "）";
    failures.push_back(line);
}

bool ThreadInstall::ensureFolder(const std::string& path) {
    DWORD error = ERROR_SUCCESS;
    if (!orva3::UtilityFile::isDirectory(path)) {
        noteNewFolder(path);
        if (!orva3::UtilityFile::createDirectories(path)) error = GetLastError();
    }
    if (orva3::UtilityFile::isDirectory(path)) return true;
    fail("フォルダを作成できませんでした", path, error);
    return false;
}

void ThreadInstall::noteNewFolder(const std::string& path) {
    std::string linux;
    if (!win32::toLinuxPath(path, linux)) return;
    std::filesystem::path highest(linux);
    std::error_code error;
    if (std::filesystem::exists(highest, error)) return;
    while (highest.has_parent_path() && highest.parent_path() != highest &&
           !std::filesystem::exists(highest.parent_path(), error))
        highest = highest.parent_path();
    for (const std::string& made : madeFolders)
        if (linux.compare(0, made.size() + 1, made + "/") == 0 || linux == made) return;
    madeFolders.push_back(highest.string());
}

void ThreadInstall::noteNewFile(const std::string& path, bool existedBefore) {
    std::string linux;
    if (existedBefore || !orva3::UtilityFile::exists(path) || !win32::toLinuxPath(path, linux)) return;
    madeFiles.push_back(linux);
}

void ThreadInstall::removeWhatWasMade() {
    auto leave = [this](const std::string& linuxPath) {
        std::string stored;
        left.push_back(win32::fromLinuxPath(linuxPath, stored) ? shown(stored) : linuxPath);
    };
    std::error_code error;
    for (auto file = madeFiles.rbegin(); file != madeFiles.rend(); ++file) {
        if (!std::filesystem::remove(*file, error) && error) leave(*file);
    }
    for (const Replaced& entry : replacedEntries) {
        std::ofstream out(entry.linuxPath, std::ios::binary | std::ios::trunc);
        out << entry.text;
        if (!out.flush()) leave(entry.linuxPath);
    }
    for (auto folder = madeFolders.rbegin(); folder != madeFolders.rend(); ++folder) {
        std::filesystem::remove_all(*folder, error);
        if (std::filesystem::symlink_status(*folder, error).type() != std::filesystem::file_type::not_found)
            leave(*folder);
    }
    madeFiles.clear();
    madeFolders.clear();
    replacedEntries.clear();
}

int ThreadInstall::run() {
    failures.clear();
    left.clear();
    madeFolders.clear();
    madeFiles.clear();
    replacedEntries.clear();
    const std::string distribution = distributionFolder();
    // Known before the copy adds anything to the data folder.
    const bool keepConfig = orva3::UtilityFile::exists(installDataDir + "\\cnf\\config.xml");
    const bool keepAccounts = orva3::UtilityFile::exists(installDataDir + "\\dat\\account.xml");

    orva3::file::FileSystem fileSystem;
    const int programEntries =
        countEntries(fileSystem.getTree(fileSystem.getRealPath(distribution + "\\appProg"), treeInformation));
    const int dataEntries =
        countEntries(fileSystem.getTree(fileSystem.getRealPath(distribution + "\\appData"), treeInformation));
    if (progressBar) {
        progressBar->setRange(0, programEntries + dataEntries + extraSteps);
        progressBar->setStep(1);
    }

    if (ensureFolder(installProgramDir)) copyTree(distribution + "\\appProg", installProgramDir);
    if (ensureFolder(installDataDir)) copyTree(distribution + "\\appData", installDataDir);

    // The copy brings the distribution's key only where the folder had none
    // (a reinstall keeps its own); that public key is replaced at once, and
    // the log-level file it keys with it.
    if (orva3::UtilityFile::isDirectory(installDataDir)) {
        const PasswordKey::Outcome key = PasswordKey::rekeyIfPublished(installDataDir);
        if (!key.failure.empty()) fail("パスワードの鍵を作成できませんでした", installDataDir + "\\cnf\\OrvaPasswordKey.txt");
    }
    writeSettings(keepConfig, keepAccounts);
    if (orva3::UtilityFile::isDirectory(installDataDir) && !SecretFiles::protect(installDataDir))
        fail("ファイルのアクセス権を設定できませんでした", installDataDir);
    ensureFolder(installRootDir);
    step();

    createShortcuts();
    step();

    // Last, on a complete install: the service starts at once on the files
    // just written. A service that fails has taken itself back already.
    installServiceUndone = failures.empty() && installService &&
                           !ServiceUnitFile::install(installProgramDir, installDataDir, installRootDir, failures, left);
    if (!failures.empty()) removeWhatWasMade();
    installFailures = failures;
    installLeft = left;
    installWithoutLogin = failures.empty() && !keepAccounts && !installAnonymous;
    return 0;
}

void ThreadInstall::writeSettings(bool keepConfig, bool keepAccounts) {
    // A folder that could not be made has been named once already.
    const bool programThere = orva3::UtilityFile::isDirectory(installProgramDir);
    const bool dataThere = orva3::UtilityFile::isDirectory(installDataDir);
    AccessConfig configAccess;
    DataConfig config;
    config.clear();
    config.setProgramDir(installProgramDir);
    config.setDataDir(installDataDir);
    const std::string initialPath = installProgramDir + "\\cnf\\initial.xml";
    const bool initialThere = orva3::UtilityFile::exists(initialPath);
    // Each write starts from no error: what it leaves is its own.
    SetLastError(ERROR_SUCCESS);
    if (programThere && ensureFolder(installProgramDir + "\\cnf") && configAccess.write(initialPath, config) != 1)
        fail("設定ファイルを書き込めませんでした", initialPath, GetLastError());
    noteNewFile(initialPath, initialThere);

    if (!keepConfig && dataThere) {
        // The table's defaults (time-outs, session limit, switches), then
        // what this installation chose.
        for (int row = ConfigSettings::CONTROL_TIMEOUT; row < ConfigSettings::ROW_COUNT; ++row)
            config.set(row, SettingRows::defaultValue(config.row(row)));
        config.setRootDir(installRootDir);
        config.setPort(installPort);
        const std::string configPath = installDataDir + "\\cnf\\config.xml";
        SetLastError(ERROR_SUCCESS);
        if (ensureFolder(installDataDir + "\\cnf") && configAccess.write(configPath, config) != 1)
            fail("設定ファイルを書き込めませんでした", configPath, GetLastError());
        noteNewFile(configPath, false);
    }

    if (!keepConfig && dataThere && installService) {
        // A service's logs are read by a Linux host's tools (grep, less,
        // the journal's neighbours): a new one writes them in UTF-8. A
        // desktop installation keeps Shift_JIS.
        AccessSettings logAccess;
        DataLogSettings logSettings;
        const std::string logPath = installDataDir + logSettings.getFile().path;
        const bool logThere = orva3::UtilityFile::exists(logPath);
        logAccess.read(logPath, logSettings);
        logSettings.setLogEncoding(LogSettings::LOG_ENCODING_UTF8);
        if (ensureFolder(installDataDir + "\\cnf") && logAccess.write(logPath, logSettings) != 1)
            fail("設定ファイルを書き込めませんでした", logPath);
        noteNewFile(logPath, logThere);
    }

    if (!keepAccounts && dataThere) {
        DataAccountList accounts;
        accounts.clear();
        if (installAnonymous) {
            DataAccount account;
            account.clear();
            account.setName(ANONYMOUS_USER);
            account.setRemaker("匿名ユーザ");
            account.setStatus(1);
            account.setPermission(AccountFields::anonymousDenied());
            int id = 0;
            accounts.add(account, id);
        }
        AccessAccount accountAccess;
        const std::string accountPath = installDataDir + "\\dat\\account.xml";
        SetLastError(ERROR_SUCCESS);
        if (ensureFolder(installDataDir + "\\dat") && !accountAccess.write(accountPath, accounts))
            fail("アカウントファイルを書き込めませんでした", accountPath, GetLastError());
        noteNewFile(accountPath, false);
    }
}

void ThreadInstall::createShortcuts() {
    const Shortcut shortcuts[] = {
        {"ORVA_FTPサーバ", installProgramDir + "\\bin\\" + SERVER_PROGRAM, installProgramDir + "\\bin",
         "ORVA FTPサーバプログラムのショートカット", installProgramDir + "\\res\\zeb1.ico"},
        {"ヘルプ", installDataDir + "\\hlp\\ZebMainFrame.htm", installDataDir,
         "ORVA FTPサーバのヘルプショートカット", installProgramDir + "\\res\\zeb1.ico"},
        {"アンインストーラー", installProgramDir + "\\bin\\" + UNINSTALLER_PROGRAM,
         installProgramDir + "\\bin", "ORVA FTPサーバアンインストーラーのショートカット",
         installProgramDir + "\\res\\IDI_UST_ICO_MAIN.ico"},
    };
    // An entry is made only for a file the installation holds: one for a
    // program that could not be copied would start nothing, and the removal
    // wizard's would leave a menu no removal can clear.
    std::vector<const Shortcut*> made;
    for (const Shortcut& s : shortcuts) {
        if (orva3::UtilityFile::exists(s.target) && !orva3::UtilityFile::isDirectory(s.target))
            made.push_back(&s);
        else
            fail("対象のファイルがないため、ショートカットを作成しませんでした", s.target);
    }
    if (made.empty()) return;
    const std::string programs = orva3::UtilityShell::getProgramsPath();
    if (programs.empty()) {
        fail("スタートメニューのフォルダがありません", START_MENU_FOLDER);
        return;
    }
    const std::string folder = programs + "\\" + START_MENU_FOLDER;
    if (!ensureFolder(folder)) return;
    for (const Shortcut* s : made) {
        const std::string link = entryPath(folder, s->baseName);
        // An icon that is not there leaves the entry without one.
        const std::string icon = orva3::UtilityFile::exists(s->icon) ? s->icon : std::string();
        const bool linkThere = orva3::UtilityFile::exists(link);
        Replaced before{linuxForm(link), std::string()};
        if (linkThere && readWhole(before.linuxPath, before.text)) replacedEntries.push_back(before);
        SetLastError(ERROR_SUCCESS);
        HRESULT result = orva3::UtilityShell::createShortcut(s->target, link, "", s->description, s->workingDirectory,
                                                             SW_SHOWNORMAL, 0, icon, 0);
        if (FAILED(result)) fail("ショートカットを作成できませんでした", link, GetLastError());
        noteNewFile(link, linkThere);
    }
}

bool ThreadInstall::isInstallationFile(const std::string& path) const {
    const std::string file = linuxForm(path);
    for (const std::string& folder : {linuxForm(installProgramDir), linuxForm(installDataDir)}) {
        if (!folder.empty() && !file.empty() && file.compare(0, folder.size() + 1, folder + "/") == 0) return true;
    }
    return false;
}

std::string ThreadInstall::entryPath(const std::string& folder, const std::string& base) const {
    // Another installation's entry is never replaced: the next number is
    // taken. A reinstall finds its own entry again.
    for (int number = 1;; ++number) {
        const std::string name =
            number == 1 ? base : orva3::UtilityFormat::format("%s (%d)", base.c_str(), number);
        const std::string path = folder + "\\" + name + ".desktop";
        if (!orva3::UtilityFile::exists(path) && !std::filesystem::is_symlink(linuxForm(path))) return path;
        if (isInstallationFile(orva3::UtilityShell::getShortcutTarget(path))) return path;
    }
}

int ThreadInstall::countEntries(const orva3::data::DataDirectory& tree) {
    int count = 0;
    for (const auto& folder : tree.getDirectories()) count += countEntries(folder) + 1;
    return count + static_cast<int>(tree.getFiles().size());
}

bool ThreadInstall::copyTree(std::string source, std::string destination) {
    orva3::file::FileSystem fileSystem;
    source = fileSystem.getRealPath(source);
    destination = fileSystem.getRealPath(destination);
    return copyDirectory(fileSystem.getTree(source, treeInformation), source, destination);
}

namespace {

// The entry's path below the destination root: the source root, which
// begins every listed path, replaced once at the front.
std::string destinationOf(const std::string& path, const std::string& sourceRoot, const std::string& destinationRoot) {
    if (path.compare(0, sourceRoot.size(), sourceRoot) != 0) return path;
    return destinationRoot + path.substr(sourceRoot.size());
}

}  // namespace

bool ThreadInstall::copyDirectory(const orva3::data::DataDirectory& tree, std::string sourceRoot,
                                  std::string destinationRoot) {
    for (const auto& folder : tree.getDirectories()) {
        const std::string target = destinationOf(folder.getFullPathName(), sourceRoot, destinationRoot);
        noteNewFolder(target);
        const DWORD error = orva3::UtilityFile::createDirectories(target) ? ERROR_SUCCESS : GetLastError();
        if (!orva3::UtilityFile::isDirectory(target)) fail("フォルダを作成できませんでした", target, error);
        copyDirectory(folder, sourceRoot, destinationRoot);
        status(shown(target) + copyingSuffix);
        step();
    }
    for (const auto& file : tree.getFiles()) {
        copyFile(file.getFullPathName(), sourceRoot, destinationRoot);
        status(shown(destinationRoot + "\\" + file.getFileName()) + copyingSuffix);
        step();
    }
    return true;
}

bool ThreadInstall::copyFile(std::string sourcePath, std::string sourceRoot, std::string destinationRoot) {
    if (orva3::UtilityFile::getFileName(sourcePath) == INSTALLER_PROGRAM) return false;
    const std::string destination = destinationOf(sourcePath, sourceRoot, destinationRoot);
    if (orva3::UtilityFile::copyFile(sourcePath, destination, 1)) {
        // Never overwriting, a copy that succeeds made a new file.
        noteNewFile(destination, false);
        return true;
    }
    // A file that is there already is kept on purpose, not a failure.
    const DWORD error = GetLastError();
    if (!orva3::UtilityFile::exists(destination)) fail("ファイルをコピーできませんでした", destination, error);
    return false;
}
