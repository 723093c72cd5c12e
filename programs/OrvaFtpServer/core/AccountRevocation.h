#pragma once
// Access ends with the account: after the accounts or the root changed (a
// reload, the Users page applied), every open session whose account was
// removed, disabled or given another home folder is ended at once, with
// 421 and a record naming the account and why (2000060). A session not
// logged in yet meets the new accounts at its PASS anyway.
//
// Threads: the thread that changed the records, after it changed them; the
// sessions end on their own threads.
#include <string>

class OrvaFtpServer;

class AccountRevocation {
public:
    AccountRevocation() = delete;

    static const char* const REASON_REMOVED;   // "アカウントが削除されました"
    static const char* const REASON_DISABLED;  // "アカウントが無効にされました"
    static const char* const REASON_HOME;      // "ホームディレクトリが変更されました"

    // The reason an account's session may not go on, or null when it may:
    // home is the folder the session was confined to at its login.
    static const char* reasonFor(const std::string& account, const std::string& home);
    // Ends the server's sessions that may not go on; the number ended.
    static int endRevokedSessions(OrvaFtpServer& server);
};
