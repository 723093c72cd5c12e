#include "ServiceUnitFile.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <win32/path.h>

#include "orva3/UtilityFormat.h"

extern char** environ;

const char* const ServiceUnitFile::UNIT_NAME = "orva-ftpd.service";
const char* const ServiceUnitFile::SERVICE_USER = "orva-ftpd";

namespace {

const char* const RECORD_FILE = "\\cnf\\orva-ftpd-unit.txt";
std::string unitFolderOverride;

std::string linuxOf(const std::string& win32Path)
{
    std::string path;
    win32::toLinuxPath(win32Path, path);
    return path;
}

void fail(std::vector<std::string>& failures, const char* what, const std::string& detail)
{
    failures.push_back(orva3::UtilityFormat::format("%s: %s", what, detail.c_str()));
}

// Runs a command found on PATH and waits; its exit status (-1: not run).
int run(const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/systemd/user";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/systemd/user";
}

// The FTP root inside a home needs the homes visible to the service.
bool rootAllowsProtectHome(const std::string& root)
{
    for (const char* homes : {"/home", "/root", "/run/user"}) {
        const std::string prefix = homes;
        if (root == prefix || root.compare(0, prefix.size() + 1, prefix + "/") == 0) return false;
    }
    return true;
}

std::vector<std::string> systemctl(bool system, std::vector<std::string> words)
{
    words.insert(words.begin(), system ? "--system" : "--user");
    words.insert(words.begin(), "systemctl");
    return words;
}

// The record: "scope system|user", "unit PATH", "user made" lines.
struct Record {
    bool present = false;
    bool system = false;
    std::string unit;
    bool userMade = false;
};

Record readRecord(const std::string& programDir)
{
    Record record;
    std::string text;
    if (!readText(linuxOf(programDir + RECORD_FILE), text)) return record;
    std::istringstream lines(text);
    std::string key;
    std::string value;
    while (lines >> key >> value) {
        if (key == "scope") record.system = value == "system";
        if (key == "unit") record.unit = value;
        if (key == "user") record.userMade = value == "made";
    }
    record.present = !record.unit.empty();
    return record;
}

}  // namespace

std::string ServiceUnitFile::fill(const std::string& unitTemplate, const std::string& binDir,
                                  const std::string& dataDir, const std::string& rootDir, bool protectHome)
{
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
    unitFolderOverride = linuxFolder;
}

bool ServiceUnitFile::install(const std::string& programDir, const std::string& dataDir, const std::string& rootDir,
                              std::vector<std::string>& failures)
{
    const bool system = isSystem();
    const std::string templatePath =
        linuxOf(programDir + (system ? "\\cnf\\orva-ftpd.service" : "\\cnf\\orva-ftpd-user.service"));
    std::string unitTemplate;
    if (!readText(templatePath, unitTemplate)) {
        fail(failures, "サービスのユニットファイルの雛形がありません", templatePath);
        return false;
    }
    const std::string bin = linuxOf(programDir + "\\bin");
    const std::string data = linuxOf(dataDir);
    const std::string root = linuxOf(rootDir);
    // systemd splits these settings at blanks: a path with one is refused
    // rather than half-named.
    if (bin.find_first_of(" \t\"'\\") != std::string::npos || data.find_first_of(" \t\"'\\") != std::string::npos ||
        root.find_first_of(" \t\"'\\") != std::string::npos) {
        fail(failures, "空白を含むフォルダはサービスに登録できません", bin + " " + data + " " + root);
        return false;
    }

    bool userMade = false;
    if (system) {
        if (getpwnam(SERVICE_USER) == nullptr) {
            if (run({"useradd", "--system", "--user-group", "--home-dir", data, "--no-create-home", "--shell",
                     "/usr/sbin/nologin", SERVICE_USER}) != 0) {
                fail(failures, "サービスのユーザを作成できませんでした", SERVICE_USER);
                return false;
            }
            userMade = true;
        }
        const std::string owner = std::string(SERVICE_USER) + ":" + SERVICE_USER;
        for (const std::string& folder : {data, root}) {
            if (run({"chown", "-R", owner, folder}) != 0)
                fail(failures, "フォルダの所有者を変更できませんでした", folder);
        }
    }

    const std::string folder = unitFolder(system);
    const std::string unitPath = folder + "/" + UNIT_NAME;
    if (run({"mkdir", "-p", folder}) != 0 ||
        !writeText(unitPath, fill(unitTemplate, bin, data, root, rootAllowsProtectHome(root)))) {
        fail(failures, "サービスのユニットファイルを書き込めませんでした", unitPath);
        return false;
    }
    std::string record = std::string("scope ") + (system ? "system" : "user") + "\nunit " + unitPath + "\n";
    if (userMade) record += "user made\n";
    if (!writeText(linuxOf(programDir + RECORD_FILE), record))
        fail(failures, "サービスの記録を書き込めませんでした", linuxOf(programDir + RECORD_FILE));

    if (run(systemctl(system, {"daemon-reload"})) != 0 ||
        run(systemctl(system, {"enable", "--now", UNIT_NAME})) != 0) {
        fail(failures, "サービスを有効にできませんでした", UNIT_NAME);
        return false;
    }
    return true;
}

bool ServiceUnitFile::isInstalled(const std::string& programDir)
{
    return readRecord(programDir).present;
}

void ServiceUnitFile::stop(const std::string& programDir)
{
    const Record record = readRecord(programDir);
    if (record.present) run(systemctl(record.system, {"stop", UNIT_NAME}));
}

void ServiceUnitFile::remove(const std::string& programDir, std::vector<std::string>& failures)
{
    const Record record = readRecord(programDir);
    if (!record.present) return;
    if (run(systemctl(record.system, {"disable", "--now", UNIT_NAME})) != 0)
        fail(failures, "サービスを無効にできませんでした", UNIT_NAME);
    if (unlink(record.unit.c_str()) != 0 && errno != ENOENT)
        fail(failures, "サービスのユニットファイルを削除できませんでした", record.unit);
    run(systemctl(record.system, {"daemon-reload"}));
    if (record.userMade && getpwnam(SERVICE_USER) != nullptr && run({"userdel", SERVICE_USER}) != 0)
        fail(failures, "サービスのユーザを削除できませんでした", SERVICE_USER);
    unlink(linuxOf(programDir + RECORD_FILE).c_str());
}
