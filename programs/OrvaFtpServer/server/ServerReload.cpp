#include "ServerReload.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "../records/AccessSettings.h"
#include "../records/DataFileLock.h"
#include "../records/DataFileStamp.h"
#include "../records/DataLock.h"
#include "../records/DefenderSettings.h"
#include "../records/LogSettings.h"
#include "../records/ObjectStoreSettings.h"
#include "../records/SettingsFiles.h"
#include "../records/TlsSettings.h"
#include "../records/XmlReadState.h"
#include "../services/AccountRevocation.h"
#include "OrvaFtpServer.h"
#include "OrvaFtpServerMain.h"
#include "../services/ProgramGlobals.h"
#include "../services/ProgramSource.h"
#include "ServerStart.h"
#include "../services/RecordBound.h"
#include "../services/RecordChanges.h"
#include "../services/SettingsCorrections.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "ServerReload";
constexpr int MESSAGE_RELOADED = 2000040;
constexpr int MESSAGE_NOT_RELOADED = 3000040;
constexpr int MESSAGE_AT_NEXT_START = 3000041;

std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

void writeLog(int code, const orva3::type::PairList& values, int line)
{
    if (orva3::log::Logger::isEnabled(code))
        orva3::log::Logger::output(code, values, SOURCE_NAME, "reload", line);
}

bool refuse(const std::string& path, const char* reason, int line)
{
    orva3::type::PairList values;
    values.add("FILE", orva3::UtilityFile::getFullPath(path));
    values.add("REASON", reason);
    writeLog(MESSAGE_NOT_RELOADED, values, line);
    return false;
}

void noteNextStart(int port, int runningPort, int line)
{
    orva3::type::PairList later;
    later.add("PORT", number(port));
    later.add("RUNNING_PORT", number(runningPort));
    writeLog(MESSAGE_AT_NEXT_START, later, line);
}

// The settings the server started with: a service's settings change only
// here, so the first reload finds them in the records.
std::vector<SettingsRecord> running;

const SettingsRecord& runningOf(const SettingsFile& file)
{
    for (const SettingsRecord& record : running)
        if (&record.getFile() == &file) return record;
    return globalSettings(file);
}

// Whether a setting that waits for the next start differs from what the
// server started with.
bool waitsForStart(const SettingsRecord& record)
{
    for (int row : record.differences(runningOf(record.getFile())))
        if (record.row(row).effect == SettingEffect::NEXT_START) return true;
    return false;
}

// The implicit FTPS port the server listens on (0: none).
int implicitPortOf(const DataNetwork& network)
{
    return network.isImplicitTlsEnabled() ? network.getImplicitTlsPort() : 0;
}

// The settings the server started with, before the first change.
void rememberStarted()
{
    if (running.empty())
        for (const SettingsFile* file : SettingsFiles::all()) running.push_back(globalSettings(*file));
}

// What waits for the next start, by the listener it belongs to: the main
// port's socket (config.xml and TLS turned off) and the implicit FTPS port's.
void noteWhatWaits(const DataConfig& applied, bool tlsOffWaits)
{
    const int runningPort = ftpServer != nullptr ? ftpServer->getPort() : 0;
    if (waitsForStart(dataConfig) || tlsOffWaits) noteNextStart(applied.getPort(), runningPort, __LINE__);
    DataNetwork startedNetwork;
    static_cast<SettingsRecord&>(startedNetwork) = runningOf(NetworkSettings::file());
    const int implicitPort = implicitPortOf(dataNetwork);
    if (waitsForStart(dataNetwork) && implicitPort != implicitPortOf(startedNetwork))
        noteNextStart(implicitPort, implicitPortOf(startedNetwork), __LINE__);
}

}  // namespace

bool ServerReload::reload()
{
    const std::string dataDir = dataConfig.getDataDir();
    DataFileLock fileLock(dataDir);
    rememberStarted();
    // An object store's file made since is read with the others.
    ObjectStoreSettings::discover(dataDir);

    // Every settings file is read before anything changes.
    std::vector<std::unique_ptr<SettingsRecord>> settings;
    std::vector<int> states;
    std::vector<DataFileStamp> stamps;
    std::vector<std::pair<std::string, std::vector<SettingsCorrection>>> corrections;
    for (const SettingsFile* file : SettingsFiles::all()) {
        const std::string path = dataDir + file->path;
        settings.push_back(std::make_unique<SettingsRecord>(*file));
        AccessSettings reader;
        stamps.push_back(DataFileStamp::of(path));
        reader.read(path, *settings.back());
        states.push_back(reader.getReadState());
        if (reader.getReadState() == XmlReadState::BROKEN ||
            (file->required && reader.getReadState() != XmlReadState::LOADED))
            return refuse(path, "読み込めません", __LINE__);
        corrections.emplace_back(path, reader.getCorrections());
        if (file->complete != nullptr) file->complete(*settings.back(), dataDir);
    }
    DataConfig config;
    static_cast<SettingsRecord&>(config) = *settings.front();
    const std::string configPath = dataDir + config.getFile().path;
    // The running root must stay a folder: a session would find no home.
    if (!orva3::UtilityFile::isDirectory(config.getRootDir()))
        return refuse(configPath, "ルートディレクトリが存在しません", __LINE__);
    if (config.getControlTimeout() < 1 || config.getDataTimeout() < 1 || config.getUserNumber() < 1)
        return refuse(configPath, "タイムアウトまたは最大接続数が正しくありません", __LINE__);

    // The lists as they are where they live; none from a store, whose
    // follower hands them over as they change.
    std::string unread;
    const std::optional<RecordSource::Lists> lists = ProgramSource::get().readRunning(unread);
    if (!unread.empty()) return refuse(unread, "読み込めません", __LINE__);

    std::size_t accountCount = 0;
    std::size_t ruleCount = 0;
    {
        // One step for the session threads: they see the old records or the
        // new ones, never a mixture.
        DataLock::Guard guard(DataLock::get());
        // The folders are this installation's, whatever the file says.
        settings.front()->setText(ConfigSettings::DATA_DIR, dataConfig.getDataDir());
        settings.front()->setText(ConfigSettings::PROGRAM_DIR, dataConfig.getProgramDir());
        for (const std::unique_ptr<SettingsRecord>& record : settings) globalSettings(record->getFile()) = *record;
        if (lists) {
            dataAccountList = lists->accounts;
            dataFailureList = lists->failures;
            dataGroupList = lists->groups;
        }
        accountCount = dataAccountList.getList().size();
        ruleCount = dataFailureList.getList().size();
    }
    const DataConfig applied = dataConfig;
    bool tlsOffWaits = false;
    {
        const auto held = holdServer();
        ServerStart::applyToSessions(*ftpServer);
        tlsOffWaits = ServerStart::reloadTls(*ftpServer);
    }
    // The log files' sizes wait for the next start, when the files are
    // opened.
    ServerStart::applyToProcess(dataDir);
    // What was read is what the write-back at exit may write over.
    for (std::size_t i = 0; i < states.size(); ++i)
        setSettingsFileState(settings[i]->getFile(), states[i], stamps[i]);
    ProgramSource::get().noteRunning();
    for (RecordChanges::Kind kind : {RecordChanges::Kind::ACCOUNTS, RecordChanges::Kind::FAILURES,
                                     RecordChanges::Kind::SETTINGS, RecordChanges::Kind::HOOKS})
        RecordChanges::note(kind);

    orva3::type::PairList values;
    values.add("ACCOUNTS", number(static_cast<int>(accountCount)));
    values.add("RULES", number(static_cast<int>(ruleCount)));
    writeLog(MESSAGE_RELOADED, values, __LINE__);
    // Access ends with the account, whatever the session is doing.
    AccountRevocation::endRevokedSessions(*ftpServer);
    for (const auto& [path, corrected] : corrections) SettingsCorrections::log(path, corrected, SOURCE_NAME, "reload");
    noteWhatWaits(applied, tlsOffWaits);
    return true;
}

void ServerReload::putEdited(const std::vector<SettingsRecord>& records)
{
    rememberStarted();
    {
        DataLock::Guard guard(DataLock::get());
        for (SettingsRecord record : records) {
            // The folders are this installation's, whatever the edit says.
            if (&record.getFile() == &ConfigSettings::file()) {
                record.setText(ConfigSettings::DATA_DIR, dataConfig.getDataDir());
                record.setText(ConfigSettings::PROGRAM_DIR, dataConfig.getProgramDir());
            }
            globalSettings(record.getFile()) = record;
        }
    }
    RecordChanges::note(RecordChanges::Kind::SETTINGS);
}

void ServerReload::applyEdited(const std::vector<const SettingsFile*>& changed)
{
    const auto touched = [&changed](const SettingsFile& file) {
        return std::find(changed.begin(), changed.end(), &file) != changed.end();
    };
    // The process's parts first: the defender's reads its ban list under
    // the data folder's lock.
    if (touched(LogSettings::file())) ServerStart::applyLogSettings();
    if (touched(DefenderSettings::file())) ServerStart::applyDefender(dataConfig.getDataDir());
    const auto held = holdServer();
    const DataConfig applied = dataConfig;
    bool tlsOffWaits = false;
    if (ftpServer != nullptr) {
        ServerStart::applyToSessions(*ftpServer);
        if (touched(TlsSettings::file())) tlsOffWaits = ServerStart::reloadTls(*ftpServer);
        // A root that moved may take a home from an account.
        if (touched(ConfigSettings::file())) AccountRevocation::endRevokedSessions(*ftpServer);
    }
    noteWhatWaits(applied, tlsOffWaits);
}

std::unique_lock<std::recursive_mutex> ServerReload::holdServer()
{
    static std::recursive_mutex server;
    return std::unique_lock<std::recursive_mutex>(server);
}
