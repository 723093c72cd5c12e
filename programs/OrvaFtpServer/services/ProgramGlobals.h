#pragma once
// The server program's global state: titles, the state text and the flags
// that the pages share and the shared records (the listening server is
// server/OrvaFtpServer.h's ftpServer).
// The exit flag isExitConfirmed lives with the records (ExitConfirmed.h),
// since the log-file reader looks at it too; the icons are in ProgramIcons.h.
//
// Threads: the texts other than serverStateText never change after static
// initialisation. serverStateText and the byte flags belong to the
// user-interface thread. The records are read by session threads while an
// edit (RunningInstallation.h: the admin API's, the web console's, the
// settings window's), a reload or a store's follower replaces them: every
// operation of theirs runs under DataLock (DataLock.h), and a caller that
// needs several calls to see one state holds a DataLock::Guard around them.
// Whoever replaces one notes it (RecordChanges.h), so the window shows it.
#include <string>

#include "../records/DataAccountList.h"
#include "../records/DataAccountSettings.h"
#include "../records/DataConfig.h"
#include "../records/DataDefender.h"
#include "../records/DataLdap.h"
#include "../records/DataOidc.h"
#include "../records/DataFailureList.h"
#include "../records/DataLogSettings.h"
#include "../records/DataNetwork.h"
#include "../records/DataSftp.h"
#include "../records/DataWeb.h"
#include "../records/DataStoreSettings.h"
#include "../records/DataTls.h"
#include "../records/ExitConfirmed.h"

extern const std::string programTitleEnglish;  // "ORVA FTP Server"
extern const std::string programTitle;         // "ORVA FTPサーバ"
extern const std::string anonymousUserName;    // "anonymous"

// "停止　" (with a full-width blank, as wide as "起動中") or "起動中"; empty
// before the main initialisation.
extern std::string serverStateText;
extern const char* const SERVER_STATE_RUNNING;  // "起動中"
extern const char* const SERVER_STATE_STOPPED;  // "停止　"

// An edit not yet applied on the settings, users or failure-rule page.
extern unsigned char isDirty;
// The Control page has not painted yet (its start-up actions are pending).
extern unsigned char isFirstPaint;

extern DataConfig dataConfig;
extern DataAccountList dataAccountList;
extern DataFailureList dataFailureList;
// The account groups (group.xml), under the same lock; the server reads
// them and never writes them.
extern DataAccountList dataGroupList;
// The TLS settings (tls.xml), under the same lock as the three records.
extern DataTls dataTls;
// The network settings (names on the wire, passive ports, speed limits,
// implicit FTPS), under the same lock.
extern DataNetwork dataNetwork;
// The log's size and the bound on sessions without a login (log.xml).
extern DataLogSettings dataLogSettings;
// Where the accounts, failure rules and sessions live (store.xml).
extern DataStoreSettings dataStoreSettings;
// What the server does for every account (accounts.xml), under the same lock.
extern DataAccountSettings dataAccountSettings;
// The defender's settings (defender.xml).
extern DataDefender dataDefender;
// SFTP beside FTP (sftp.xml).
extern DataSftp dataSftp;
// HTTPS (WebDAV) beside FTP and SFTP (web.xml).
extern DataWeb dataWeb;
// Accounts from an LDAP directory (ldap.xml).
extern DataLdap dataLdap;
// Single sign-on for the web console (oidc.xml).
extern DataOidc dataOidc;

// The global record of a settings file (SettingsFiles.h): dataConfig for
// config.xml, dataTls, dataNetwork, dataLogSettings, dataStoreSettings,
// dataAccountSettings. A new settings file's
// record is added here and to SettingsFiles. An object store's record
// (ObjectStoreSettings) is made when its file is first met.
SettingsRecord& globalSettings(const SettingsFile& file);
