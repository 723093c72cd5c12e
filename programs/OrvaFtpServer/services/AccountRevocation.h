#pragma once
// Access ends with the account: after the accounts or the root changed (a
// reload, the Users page applied), every open session whose account was
// removed, disabled or given another home (another folder, object store or
// prefix: AccountStorage::locationOf), whose account's expiry
// has passed, whose address its account no longer allows or which runs in
// clear while its account now requires TLS or over a protocol its account
// no longer allows is ended at once, with 421 and a record naming the
// account and why (2000060). Every other logged-in session of an edited
// account goes on, and takes the account's new rights, quota and speeds at
// its next request (ServerSession::requestTaken). A session not logged in
// yet meets the new accounts at its PASS anyway. An expiry that passes
// while nothing changes is the session's own to meet (at its next command).
//
// A directory user's session is judged by what the directory says of the
// user: asked at every edit, and at ldap-recheck-interval by
// DirectoryAnswers' watch; one the directory no longer finds ends as
// removed, one moved to other groups takes their policy at its next
// request. A directory that does not answer ends nobody.
//
// Threads: the thread that changed the records, after it changed them; the
// sessions end on their own threads.
#include <string>

#include "../records/AccountProtocols.h"
#include "../records/DataAccount.h"
#include "orva3/storage/StorageLocation.h"

class LiveSessions;

class AccountRevocation {
public:
    AccountRevocation() = delete;

    static const char* const REASON_REMOVED;   // "アカウントが削除されました"
    static const char* const REASON_DISABLED;  // "アカウントが無効にされました"
    static const char* const REASON_HOME;      // "ホームディレクトリが変更されました"
    static const char* const REASON_EXPIRED;   // "アカウントの有効期限が過ぎました"
    static const char* const REASON_ADDRESS;   // "接続元アドレスがアカウントに許可されていません"
    static const char* const REASON_TLS;       // "アカウントにTLSが必要です"
    static const char* const REASON_PROTOCOL;  // "このプロトコルはアカウントに許可されていません"

    // What of a logged-in session its account's conditions look at.
    struct Session {
        std::string account;
        orva3::storage::StorageLocation home;  // where its files were at its login
        std::string address;  // the client's address
        bool tls = false;     // the control connection runs TLS
        AccountProtocols::Protocol protocol = AccountProtocols::Protocol::FTP;
        // The external source changed the account for its login: its home
        // and protocols are the source's, not the account's to judge.
        bool amended = false;
    };
    // The account of that name as a login resolves it (a directory user's
    // made from the default account, its groups applied); id -1 when there
    // is none. rootDir: the settings' root, read with it.
    static DataAccount accountOf(const std::string& account, std::string* rootDir = nullptr);
    // The reason the session may not go on, or null when it may.
    static const char* reasonFor(const Session& session);
    // The protocol a session's name ("ftp", "sftp", "webdav") logs in as.
    static AccountProtocols::Protocol protocolOf(const std::string& sessionProtocol);
    // Ends the server's sessions that may not go on; the number ended.
    // The directory is asked first of the users of its live sessions.
    static int endRevokedSessions(LiveSessions& server);
    // The directory's re-check (DirectoryAnswers' watch): the directory
    // asked again of each live directory user whose answer is older than
    // maxAgeSeconds; a session the directory no longer finds (or whose
    // account may not go on) ends, one whose user is in other groups
    // takes their policy at its next request (2000762 said once). The
    // number ended.
    static int recheckDirectoryUsers(LiveSessions& server, long long maxAgeSeconds);
};
