#include "OrvaFtpServerMain.h"

#include <unistd.h>

#include <win32/codepage.h>
#include <win32/path.h>
#include <win32/user.h>

#include "../records/AccessConfig.h"
#include "../records/DataFileLock.h"
#include "../records/DataLock.h"
#include "../records/DataFileStamp.h"
#include "../records/LeftoverFiles.h"
#include "../records/ObjectStoreSettings.h"
#include "../records/SettingsFiles.h"
#include "../records/ServerRunFile.h"
#include "../records/PasswordKey.h"
#include "../records/SecretFiles.h"
#include "../services/LogLevel.h"
#include "../records/DataFileWriteBack.h"
#include "../certificates/CertificateExpiry.h"
#include "../services/DirectoryAnswers.h"
#include "../defender/Defender.h"
#include "OrvaFtpServer.h"
#include "../services/ProgramGlobals.h"
#include "ProgramIcons.h"
#include "../services/ProgramSource.h"
#include "../storage/ObjectStores.h"
#include "../services/SecurityRecords.h"
#include "ServerStart.h"
#include "../services/SettingsCorrections.h"
#include "../services/StoreFollower.h"
#include "UtilityServer.h"
#include "../records/XmlReadState.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"
#include "orva3/access/AccessXmlLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/data/DataLogProperty.h"
#include "orva3/define/DefineLog.h"
#include "orva3/log/Logger.h"
#include "orva3/type/Password.h"
#include "orva3/windows/Image/Image.h"

#include <map>
#include <optional>

namespace {

const char* const SOURCE_NAME = "OrvaFtpServerMain";
const char* const CATALOGUE_FILE = "\\cnf\\LogMessage.xml";
const char* const LOG_FILE = "\\log\\OrvaFtpServer.log";
const char* const KEY_FILE = "\\cnf\\OrvaPasswordKey.txt";
// A data file that existed but could not be read is kept as it is at exit.
constexpr int MESSAGE_NOT_WRITTEN_BACK = 4000004;
// The published password key was found and replaced, or could not be.
constexpr int MESSAGE_REKEYED = 3000014;
constexpr int MESSAGE_NOT_REKEYED = 4000007;
// A temporary file of a write cut short, removed at the start.
constexpr int MESSAGE_LEFTOVER_REMOVED = 3000019;
// The start-up stopped, with the fatal box's text.
constexpr int MESSAGE_FATAL = 4000008;

// How the data files loaded; BROKEN ones are not written back. With each,
// what the read saw of the file: one changed since is not written over.
std::map<const SettingsFile*, int> settingsStates;
std::map<const SettingsFile*, DataFileStamp> settingsStamps;

std::string lastFatalMessage;

// How this process runs ("service", "window"); empty: it claims no data folder.
std::string runMode;
// The log runs: a fatal error is recorded there (and in the journal).
bool logStarted = false;

bool isService()
{
    return runMode == ServerRunFile::MODE_SERVICE;
}

// A text on one line: each run of line breaks one blank.
std::string oneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty() && line.back() != ' ') line += ' ';
            continue;
        }
        line += c;
    }
    return line;
}

// The start-up stops. Its reason goes on one line into the log, and so to
// the journal of a service, at ERROR; before the log runs, a service says
// it on standard error behind the journal's priority prefix. The box shows
// it too, except to a service, which has no one to show it to (and whose
// standard error would get it broken into lines).
int fatal(const char* format, const std::string& path)
{
    lastFatalMessage = orva3::UtilityFormat::format(format, path.c_str());
    if (logStarted) {
        if (orva3::log::Logger::isEnabled(MESSAGE_FATAL)) {
            orva3::type::PairList values;
            values.add("REASON", oneLine(lastFatalMessage));
            orva3::log::Logger::output(MESSAGE_FATAL, values, SOURCE_NAME, "initializeServer", __LINE__);
        }
    } else if (isService()) {
        std::string text;
        if (!win32::cp932::toUtf8(oneLine(lastFatalMessage), text)) text = oneLine(lastFatalMessage);
        const std::string line = "<3>OrvaFtpServer: " + text + "\n";
        if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
            // Nowhere left to say it.
        }
    }
    if (!isService()) {
        const std::string caption = programTitle + "　致命的なエラー";
        MessageBoxA(nullptr, lastFatalMessage.c_str(), caption.c_str(), MB_ICONERROR | MB_OK);
    }
    return 0;
}

// The log and the security log, with the catalogue, the security codes and
// the settings of log.xml, at INFO until the log-level file can be read
// (it is keyed like the passwords); a service's records go to its journal
// too from here on. settings receives log.xml's settings.
void startLogs(const std::string& dataDir, DataLogSettings& settings)
{
    AccessSettings reader;
    // Log settings that do not read leave the defaults (kept as they are at
    // exit): no setting of the log is worth a server that does not start.
    const std::string path = dataDir + settings.getFile().path;
    settingsStamps[&settings.getFile()] = DataFileStamp::of(path);
    reader.read(path, settings);
    settingsStates[&settings.getFile()] = reader.getReadState();

    orva3::data::DataLogMessageList catalogue;
    orva3::access::AccessXmlLogMessage catalogueReader;
    catalogue.clear();
    catalogue.setFullPathName(dataDir + CATALOGUE_FILE);
    catalogueReader.load(&catalogue);
    orva3::log::Logger::setMessageList(catalogue);
    orva3::log::Logger::setSecurityCodes(SecurityRecords::codes());

    orva3::log::Logger::setEncoding(settings.isLogUtf8() ? orva3::log::Logger::Encoding::UTF8
                                                         : orva3::log::Logger::Encoding::SHIFT_JIS);
    orva3::data::DataLogProperty property;
    property.clear();
    property.setLevel(orva3::define::DefineLog::LEVEL_INFO);
    property.setFileName(dataDir + LOG_FILE);
    property.setPattern(orva3::data::DataLogProperty::DEFAULT_PATTERN);
    property.setMaxBackupIndex(settings.getBackupCount());
    property.setMaxFileSize(settings.getFileSize());
    orva3::log::Logger::initialize(property);
    property.setFileName(dataDir + SecurityRecords::FILE_NAME);
    property.setMaxBackupIndex(settings.getSecurityBackupCount());
    property.setMaxFileSize(settings.getSecurityFileSize());
    orva3::log::Logger::initializeSecurity(property);
    if (isService()) orva3::log::Logger::addStandardError();
    logStarted = true;
    SettingsCorrections::log(path, reader.getCorrections(), SOURCE_NAME, "initializeServer");
}

// Temporary files that a kill left beside the data files, removed and
// recorded; the data folder's lock is held.
void removeLeftovers(const std::string& dataDir)
{
    for (const std::string& path : LeftoverFiles::remove(dataDir)) {
        if (!orva3::log::Logger::isEnabled(MESSAGE_LEFTOVER_REMOVED)) continue;
        std::string shown = path;
        win32::fromLinuxPath(path, shown);
        orva3::type::PairList values;
        values.add("FILE", shown);
        orva3::log::Logger::output(MESSAGE_LEFTOVER_REMOVED, values, SOURCE_NAME, "initializeServer", __LINE__);
    }
}

void logNotWritten(const std::string& path, const char* method, int line)
{
    if (!orva3::log::Logger::isEnabled(MESSAGE_NOT_WRITTEN_BACK)) return;
    orva3::type::PairList values;
    values.add("FILE", path);
    orva3::log::Logger::output(MESSAGE_NOT_WRITTEN_BACK, values, SOURCE_NAME, method, line);
}

// The server goes on either way: with the published key still in place the
// log says why, and the next start tries again.
void logRekey(const PasswordKey::Outcome& outcome, const std::string& keyPath)
{
    const int code = outcome.rekeyed ? MESSAGE_REKEYED : (outcome.failure.empty() ? 0 : MESSAGE_NOT_REKEYED);
    if (code == 0 || !orva3::log::Logger::isEnabled(code)) return;
    orva3::type::PairList values;
    values.add("FILE", keyPath);
    if (outcome.rekeyed)
        values.add("COUNT", std::to_string(outcome.accounts));
    else
        values.add("REASON", outcome.failure);
    orva3::log::Logger::output(code, values, SOURCE_NAME, "initializeServer", __LINE__);
}

void loadIcons(HINSTANCE instance)
{
    // A missing icon only leaves its image empty.
    iconMain.loadIconFromFile(instance, "../res/zeb1.ico", 0, 0, LR_DEFAULTSIZE);
    iconTrayRunning.loadIconFromFile(instance, "../res/zeb2.ico", 0, 0, LR_DEFAULTSIZE);
    iconTrayStopped.loadIconFromFile(instance, "../res/zeb3.ico", 0, 0, LR_DEFAULTSIZE);
}

}  // namespace

std::string getLastFatalMessage()
{
    return lastFatalMessage;
}

int initializeServer(HINSTANCE instance)
{
    DataConfig initial;
    AccessConfig configReader;
    logStarted = false;

    const std::string initialPath = orva3::UtilityFile::getFullPath("..\\cnf\\initial.xml");
    if (!orva3::UtilityFile::exists(initialPath))
        return fatal("構成ファイルが存在しません。\r\n\r\npath=[%s]", initialPath);
    configReader.read(initialPath, initial);
    const std::string dataDir = initial.getDataDir();
    if (!orva3::UtilityFile::exists(dataDir))
        return fatal("構成ファイルのデータディレクトリのパスが存在しません。\r\n\r\npath=[%s]", dataDir);

    // What other users may read of the folder is settled before the logs
    // open in it; the logs then run before anything else can fail, so that
    // every reason for a start that stops is in them (and in a service's
    // journal).
    SecretFiles::protect(dataDir);
    DataLogSettings logSettings;
    startLogs(dataDir, logSettings);

    const std::string configPath = orva3::UtilityFile::getFullPath(dataDir + ConfigSettings::file().path);
    if (!orva3::UtilityFile::exists(configPath))
        return fatal("構成ファイルが存在しません。\r\n\r\npath=[%s]", configPath);

    // The data folder is this server's before its files are read, so that
    // orva-ftpd-admin never edits them unseen between the read and the
    // claim. Two windows of one person meet in the single-instance test
    // instead; a window never runs on a service's folder, nor a service on
    // anyone's.
    if (!runMode.empty()) {
        pid_t owner = 0;
        pid_t ownerPid = 0;
        std::string ownerMode;
        if (ServerRunFile::claim(dataDir, runMode, owner) == ServerRunFile::TAKEN &&
            (runMode == ServerRunFile::MODE_SERVICE ||
             (ServerRunFile::probe(dataDir, ownerPid, ownerMode) && !ServerRunFile::isWindowProgram(ownerMode))))
            return fatal(orva3::UtilityFormat::format("このデータディレクトリは他のサーバ(プロセスID %d)が使用しています。",
                                                      static_cast<int>(owner))
                             .append("\r\n\r\npath=[%s]")
                             .c_str(),
                         dataDir);
    }
    DataFileLock fileLock(dataDir);
    // No writer is half way through a file while the lock is held: what a
    // kill left behind goes before anything is read or written.
    removeLeftovers(dataDir);

    // Stored passwords need the key file before any account is read.
    const std::string keyPath = dataDir + KEY_FILE;
    orva3::type::Password::setKeyFile(keyPath);
    // The distribution's published key is replaced by one of this folder's
    // own before anything reads a stored form under it.
    const PasswordKey::Outcome rekey = PasswordKey::rekeyIfPublished(dataDir);
    if (!orva3::type::Password::initialize())
        return fatal("パスワードの鍵ファイルを読み込めません。\r\n\r\npath=[%s]", keyPath);
    // log.xml's level, or the older level file's, which is keyed like the
    // passwords.
    logSettings.getFile().complete(logSettings, dataDir);
    LogLevel::apply(logSettings);

    // Settings that are there but do not load stop the start-up like missing
    // ones: run on, and the data folder would be empty and the shutdown would
    // write the data files under the drive's root.
    DataConfig settings;
    settingsStamps[&ConfigSettings::file()] = DataFileStamp::of(configPath);
    configReader.read(configPath, settings);
    if (configReader.getReadState() != XmlReadState::LOADED)
        return fatal("構成ファイルを読み込めません。\r\n\r\npath=[%s]", configPath);
    dataConfig = settings;
    settingsStates[&ConfigSettings::file()] = XmlReadState::LOADED;
    // The other files of cnf/ (log.xml is read already): a missing one means
    // the defaults. One that is there but does not load stops the start-up
    // where its table says so (TLS: a server whose administrator required
    // TLS would serve logins in clear text; network: a server behind NAT
    // would name an address its clients cannot reach), else it leaves the
    // defaults and is kept as it is at exit. Each value out of its range is
    // recorded. The object stores are those whose files are there.
    ObjectStoreSettings::discover(dataDir);
    for (const SettingsFile* file : SettingsFiles::all()) {
        if (file == &ConfigSettings::file() || file == &logSettings.getFile()) continue;
        const std::string path = dataDir + file->path;
        SettingsRecord record(*file);
        AccessSettings reader;
        settingsStamps[file] = DataFileStamp::of(path);
        reader.read(path, record);
        settingsStates[file] = reader.getReadState();
        if (reader.getReadState() == XmlReadState::BROKEN && file->startRefusal != nullptr)
            return fatal(file->startRefusal, orva3::UtilityFile::getFullPath(path));
        SettingsCorrections::log(path, reader.getCorrections(), SOURCE_NAME, "initializeServer");
        if (file->complete != nullptr) file->complete(record, dataDir);
        globalSettings(*file) = record;
    }
    dataLogSettings = logSettings;
    ServerStart::applyToProcess(dataDir);
    // The accounts and rules from where store.xml says they live: a list
    // file that does not read leaves its list empty and is never written
    // back; a store's lists come when the server begins to serve.
    ProgramSource::open(dataDir, dataStoreSettings);
    ObjectStores::setDataFolder(dataDir);
    std::string unread;
    if (std::optional<RecordSource::Lists> lists = ProgramSource::get().readRunning(unread)) {
        dataAccountList = lists->accounts;
        dataFailureList = lists->failures;
        dataGroupList = lists->groups;
    }
    ProgramSource::get().noteRunning();

    logRekey(rekey, dataDir + KEY_FILE);
    SecretFiles::protect(dataDir);

    loadIcons(instance);
    serverStateText = SERVER_STATE_STOPPED;
    ftpServer = new OrvaFtpServer();
    LiveSessions::setRunning(ftpServer);
    return 1;
}

void setRunMode(const std::string& mode)
{
    runMode = mode;
}

void setSettingsFileState(const SettingsFile& file, int state, const DataFileStamp& read)
{
    settingsStates[&file] = state;
    settingsStamps[&file] = read;
}

namespace {

// The record written to its file over the version the server read or
// wrote last; the path written ("" when none could be).
std::string writeOver(const std::string& dataDir, const SettingsRecord& record)
{
    const SettingsFile& file = record.getFile();
    const std::string path = dataDir + file.path;
    const std::string written = DataFileWriteBack::write(path, settingsStamps[&file], [&record](const std::string& to) {
        AccessSettings writer;
        return writer.write(to, record) == 1;
    });
    if (written == path) {
        settingsStates[&file] = XmlReadState::LOADED;
        settingsStamps[&file] = DataFileStamp::of(path);
    }
    return written;
}

}  // namespace

void meetSettingsFile(const SettingsFile& file)
{
    if (settingsStamps.count(&file) != 0) return;
    const std::string path = dataConfig.getDataDir() + file.path;
    SettingsRecord record(file);
    AccessSettings reader;
    settingsStamps[&file] = DataFileStamp::of(path);
    reader.read(path, record);
    settingsStates[&file] = reader.getReadState();
    if (reader.getReadState() == XmlReadState::BROKEN) return;
    if (file.complete != nullptr) file.complete(record, dataConfig.getDataDir());
    DataLock::Guard guard(DataLock::get());
    globalSettings(file) = record;
}

bool isSettingsFileUnread(const SettingsFile& file)
{
    const auto state = settingsStates.find(&file);
    return state != settingsStates.end() && state->second == XmlReadState::BROKEN;
}

std::string writeSettingsFile(const SettingsRecord& record, bool& unread)
{
    unread = isSettingsFileUnread(record.getFile());
    if (unread) return {};
    return writeOver(dataConfig.getDataDir(), record);
}

void finalizeServer()
{
    // The store's follower first: it looks at the sessions, and takes this
    // server's out of the registry.
    StoreFollower::stop();
    // A server still running here is stopped by the program's end (a signal,
    // the window closed): it is recorded as stopped like a stop from the
    // Control page, and its sessions are forced off before the files go back.
    if (ftpServer != nullptr && ftpServer->getState() == orva3::net::SocketServer::STATE_RUNNING)
        ServerStart::stop(*ftpServer);
    // The first instance owns the files; a second one only signalled it.
    if (!UtilityServer::isSecondInstance()) {
        const std::string dataDir = dataConfig.getDataDir();
        // orva-ftpd-admin waits while the files are written back.
        DataFileLock fileLock(dataDir);
        for (const std::string& path : ProgramSource::get().writeBack(dataAccountList, dataFailureList))
            logNotWritten(path, "finalizeServer", __LINE__);
        // A file written for the first time is owner-only too.
        SecretFiles::protect(dataDir);
        for (const SettingsFile* file : SettingsFiles::all()) {
            const std::string path = dataDir + file->path;
            if (settingsStates[file] == XmlReadState::BROKEN) {
                logNotWritten(path, "finalizeServer", __LINE__);
            } else {
                writeOver(dataDir, globalSettings(*file));
            }
        }
    }
    // The directory's re-check acts on the live sessions: ended before them.
    DirectoryAnswers::global().stop();
    LiveSessions::setRunning(nullptr);
    delete ftpServer;
    ftpServer = nullptr;
    // No ban ends in the log of a program that has ended.
    Defender::global().stop();
    // Nor a certificate's warning.
    CertificateExpiry::global().stop();
}
