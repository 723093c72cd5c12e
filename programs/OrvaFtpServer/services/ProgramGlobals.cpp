/*
 * Defines the program's shared state and finds the settings record that belongs to a settings
 * file. Fixed files map to the global objects, while object store files get records made on
 * demand.
 */
#include "ProgramGlobals.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "../records/ObjectStoreSettings.h"

// Built in this order by static initialisation, destroyed in reverse.
const std::string programTitleEnglish = "ORVA FTP Server";
const std::string programTitle = "ORVA FTPサーバ";
const std::string anonymousUserName = "anonymous";

const char* const SERVER_STATE_RUNNING = "起動中";
const char* const SERVER_STATE_STOPPED = "停止　";

std::string serverStateText;

unsigned char isDirty = 0;
unsigned char isFirstPaint = 1;

DataConfig dataConfig;
DataAccountList dataAccountList;
DataAccountList dataGroupList;
DataFailureList dataFailureList;
DataTls dataTls;
DataNetwork dataNetwork;
DataLogSettings dataLogSettings;
DataStoreSettings dataStoreSettings;
DataAccountSettings dataAccountSettings;
DataDefender dataDefender;
DataSftp dataSftp;
DataWeb dataWeb;
DataLdap dataLdap;
DataOidc dataOidc;

// Files are matched by address, not by path or content, so the caller must pass the very
// SettingsFile object a record refers to; a copy would not be found.
SettingsRecord& globalSettings(const SettingsFile& file)
{
    for (SettingsRecord* record : std::initializer_list<SettingsRecord*>{&dataConfig, &dataTls, &dataNetwork,
                                                                          &dataLogSettings, &dataStoreSettings,
                                                                          &dataAccountSettings,
                                                                          &dataDefender, &dataSftp, &dataWeb,
                                                                          &dataLdap, &dataOidc})
        if (&record->getFile() == &file) return *record;
    // Any other file is refused here, before the map below could gain an entry for it.
    if (!ObjectStoreSettings::isStoreFile(file)) throw std::out_of_range(std::string("no global record of ") + file.path);
    // A store's record is made the first time its file is met; kept, as its
    // table is, for the process's life.
    static std::mutex storesLock;
    // Each record is held by pointer and no entry is erased, so a returned reference stays valid
    // as further stores are added.
    static std::map<const SettingsFile*, std::unique_ptr<SettingsRecord>> stores;
    // Covers only finding and making the record; the caller's later use of it is outside this
    // lock.
    std::lock_guard<std::mutex> guard(storesLock);
    std::unique_ptr<SettingsRecord>& record = stores[&file];
    // If making the record throws, the entry stays null and the next call tries again.
    if (record == nullptr) record = std::make_unique<SettingsRecord>(file);
    return *record;
}
