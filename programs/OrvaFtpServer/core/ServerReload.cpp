/*
 * Takes the settings and records from their files into the running server, all or nothing. Every
 * file is read into a local object and checked first, and a refusal logs the file and the reason
 * and returns while the running records are still untouched. Only when all have passed are the
 * global records replaced under the data lock, and then the server, the record bound and the
 * login-less limit are given their new values. Ports and TLS that differ from what is running are
 * logged as waiting for the next start.
 */
#include "ServerReload.h"

#include "../records/AccessAccount.h"
#include "../records/AccessConfig.h"
#include "../records/AccessFailure.h"
#include "../records/AccessLogSettings.h"
#include "../records/AccessNetwork.h"
#include "../records/AccessTls.h"
#include "../records/DataFileLock.h"
#include "../records/DataLock.h"
#include "../records/XmlReadState.h"
#include "LoginlessLimit.h"
#include "OrvaFtpServer.h"
#include "OrvaFtpServerMain.h"
#include "ProgramGlobals.h"
#include "RecordBound.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "ServerReload";
const char* const CONFIG_FILE = "\\cnf\\config.xml";
const char* const ACCOUNT_FILE = "\\dat\\account.xml";
const char* const FAILURE_FILE = "\\dat\\failure.xml";
const char* const TLS_FILE = "\\cnf\\tls.xml";
const char* const NETWORK_FILE = "\\cnf\\network.xml";
const char* const LOG_SETTINGS_FILE = "\\cnf\\log.xml";
constexpr int MESSAGE_RELOADED = 2000040;
constexpr int MESSAGE_NOT_RELOADED = 3000040;
constexpr int MESSAGE_AT_NEXT_START = 3000041;

std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

// The line is the caller's own __LINE__, so the record points at the check or step that wrote it
// and not at this helper.
void writeLog(int code, const orva3::type::PairList& values, int line)
{
    if (orva3::log::Logger::isEnabled(code))
        orva3::log::Logger::output(code, values, SOURCE_NAME, "reload", line);
}

// Always returns false, so a failed check can log and leave the reload in one statement.
bool refuse(const std::string& path, const char* reason, int line)
{
    orva3::type::PairList values;
    values.add("FILE", orva3::UtilityFile::getFullPath(path));
    values.add("REASON", reason);
    writeLog(MESSAGE_NOT_RELOADED, values, line);
    return false;
}

// The implicit FTPS port the server listens on, 0 when it has none: what the
// start read, since a service's settings change only here.
int implicitPortInUse = -1;

// A disabled port counts as 0 whatever number is set, so changing the number while it stays
// disabled is no change.
int implicitPortOf(const DataNetwork& network)
{
    return network.isImplicitTlsEnabled() ? network.getImplicitTlsPort() : 0;
}

// Compares the switches and the file names, not the files' contents: a certificate renewed under
// the same name counts as the same TLS.
bool sameTls(const DataTls& a, const DataTls& b)
{
    return a.isEnabled() == b.isEnabled() && a.isRequireLogin() == b.isRequireLogin() &&
           a.isRequireData() == b.isRequireData() && a.getCertificateFile() == b.getCertificateFile() &&
           a.getKeyFile() == b.getKeyFile();
}

}  // namespace

bool ServerReload::reload()
{
    const std::string dataDir = dataConfig.getDataDir();
    // Held until the function returns, so the reads of all the files below fall under one hold of
    // the lock.
    DataFileLock fileLock(dataDir);

    DataConfig settings;
    AccessConfig configReader;
    configReader.read(dataDir + CONFIG_FILE, settings);
    // This file must have loaded; the files below are refused only when BROKEN, so their other
    // read states let the reload go on with what the reader left in the object.
    if (configReader.getReadState() != XmlReadState::LOADED)
        return refuse(dataDir + CONFIG_FILE, "読み込めません", __LINE__);
    // The running root must stay a folder: a session would find no home.
    if (!orva3::UtilityFile::isDirectory(settings.getRootDir()))
        return refuse(dataDir + CONFIG_FILE, "ルートディレクトリが存在しません", __LINE__);
    // Each must be at least 1: the time-outs are passed on in seconds times 1000, and a maximum of
    // 0 sessions is refused here as well.
    if (settings.getControlTimeout() < 1 || settings.getDataTimeout() < 1 || settings.getUserNumber() < 1)
        return refuse(dataDir + CONFIG_FILE, "タイムアウトまたは最大接続数が正しくありません", __LINE__);

    DataTls tls;
    AccessTls tlsReader;
    tlsReader.read(dataDir + TLS_FILE, tls);
    if (tlsReader.getReadState() == XmlReadState::BROKEN)
        return refuse(dataDir + TLS_FILE, "読み込めません", __LINE__);
    // Done before the comparison with the running settings below, so file names filled in by
    // default take part in it.
    tls.fillDefaultFiles(dataDir);

    DataNetwork network;
    AccessNetwork networkReader;
    networkReader.read(dataDir + NETWORK_FILE, network);
    if (networkReader.getReadState() == XmlReadState::BROKEN)
        return refuse(dataDir + NETWORK_FILE, "読み込めません", __LINE__);

    DataLogSettings logSettings;
    AccessLogSettings logSettingsReader;
    logSettingsReader.read(dataDir + LOG_SETTINGS_FILE, logSettings);
    if (logSettingsReader.getReadState() == XmlReadState::BROKEN)
        return refuse(dataDir + LOG_SETTINGS_FILE, "読み込めません", __LINE__);

    DataAccountList accounts;
    AccessAccount accountReader;
    accountReader.read(dataDir + ACCOUNT_FILE, accounts);
    if (accountReader.getReadState() == XmlReadState::BROKEN)
        return refuse(dataDir + ACCOUNT_FILE, "読み込めません", __LINE__);

    DataFailureList failures;
    AccessFailure failureReader;
    failureReader.read(dataDir + FAILURE_FILE, failures);
    if (failureReader.getReadState() == XmlReadState::BROKEN)
        return refuse(dataDir + FAILURE_FILE, "読み込めません", __LINE__);

    // Asked of the server and not of dataConfig, which after an earlier reload may already hold a
    // port that is waiting for the next start.
    const int runningPort = ftpServer->getPort();
    bool tlsChanged = false;
    // Must come before the records are replaced: at the first reload dataNetwork still holds the
    // settings from before any reload. The value is kept from then on, so later reloads compare
    // with the same port.
    if (implicitPortInUse < 0) implicitPortInUse = implicitPortOf(dataNetwork);
    {
        // One step for the session threads: they see the old records or the
        // new ones, never a mixture.
        DataLock::Guard guard(DataLock::get());
        // Compared before the assignment below overwrites the running TLS settings; afterwards the
        // two would always be equal.
        tlsChanged = !sameTls(tls, dataTls);
        // The folders are this installation's, whatever the file says.
        settings.setDataDir(dataConfig.getDataDir());
        settings.setProgramDir(dataConfig.getProgramDir());
        dataConfig = settings;
        dataTls = tls;
        dataNetwork = network;
        dataLogSettings = logSettings;
        dataAccountList = accounts;
        dataFailureList = failures;
    }
    // The server keeps its own copies of these values, so replacing dataConfig alone would not
    // reach it. The time-outs are seconds in the file and milliseconds here: 300 becomes 300000.
    ftpServer->setRootDir(settings.getRootDir());
    ftpServer->setSessionTimeout(settings.getControlTimeout() * 1000);
    ftpServer->setDataTimeout(settings.getDataTimeout() * 1000);
    ftpServer->setMaxSessions(settings.getUserNumber());
    ftpServer->applyNetwork(dataNetwork);
    // The bounds on what clients may write take effect at once; the log
    // files' sizes wait for the next start, when the files are opened.
    RecordBound::global().setPerSecond(logSettings.getRecordsPerSecond());
    // An unchanged bound keeps the addresses' buckets, so repeated reloads do not hand out fresh
    // tokens.
    LoginlessLimit::global().setPerMinute(logSettings.getLoginlessPerMinute());
    // The first state is given as LOADED outright, since any other state of the configuration was
    // refused above.
    setDataFileStates(XmlReadState::LOADED, accountReader.getReadState(), failureReader.getReadState(),
                      tlsReader.getReadState(), networkReader.getReadState(), logSettingsReader.getReadState());

    orva3::type::PairList values;
    values.add("ACCOUNTS", number(static_cast<int>(accounts.getList().size())));
    values.add("RULES", number(static_cast<int>(failures.getList().size())));
    writeLog(MESSAGE_RELOADED, values, __LINE__);
    // The new port is not given to the server here, so the record names both the wanted and the
    // running one. A TLS change alone writes the same record, with the two ports equal.
    if (settings.getPort() != runningPort || tlsChanged) {
        orva3::type::PairList later;
        later.add("PORT", number(settings.getPort()));
        later.add("RUNNING_PORT", number(runningPort));
        writeLog(MESSAGE_AT_NEXT_START, later, __LINE__);
    }
    // The implicit FTPS port is a listening socket's too (0: none).
    if (implicitPortOf(network) != implicitPortInUse) {
        orva3::type::PairList later;
        later.add("PORT", number(implicitPortOf(network)));
        later.add("RUNNING_PORT", number(implicitPortInUse));
        writeLog(MESSAGE_AT_NEXT_START, later, __LINE__);
    }
    // Changes that wait for the next start still count as a successful reload.
    return true;
}
