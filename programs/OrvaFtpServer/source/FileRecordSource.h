#pragma once
// The records in the data folder's files: dat\account.xml and
// dat\failure.xml through their access classes, the ban list in dat\ban.txt
// (BanFile). An editor's write replaces a file at once (a temporary file and
// a rename); the running server reads them at its start and reloads, keeps
// the settings window's edits in memory and writes them back at its stop
// over the version it read, with what each read saw (DataFileStamp).
#include "../records/DataFileStamp.h"
#include "RecordSource.h"

class FileRecordSource : public RecordSource {
public:
    // dataDir: the data folder in Win32 form.
    explicit FileRecordSource(std::string dataDir);

    static const char* const ACCOUNT_FILE;  // "\dat\account.xml"
    static const char* const FAILURE_FILE;  // "\dat\failure.xml"

    void beginEdit() override;
    DataAccountList readAccounts() override;
    DataFailureList readFailures() override;
    void writeAccounts(const DataAccountList& accounts) override;
    void writeFailures(const DataFailureList& failures) override;
    void writeSiteSettings(const std::vector<const SettingsRecord*>& records) override;
    void commit() override;
    BanList banList(long long memorySeconds) override;
    StoreConnection& connection(bool anyVersion) override;
    void status(const std::function<void(const std::string& line)>& say) override;

    std::optional<Lists> readRunning(std::string& unread) override;
    void noteRunning() override;
    void beginServing(RecordFollower& follower) override;
    std::vector<std::string> writeRunning(const DataAccountList* accounts, const DataFailureList* failures) override;
    std::vector<std::string> writeBack(const DataAccountList& accounts, const DataFailureList& failures) override;

private:
    // What a read of one list file saw: its XmlReadState and its stamp.
    struct FileRead {
        int state = 0;
        DataFileStamp stamp;
    };

    std::string dataDir;
    // The running server's reads: the last one, and the one in use.
    FileRead accountsRead;
    FileRead failuresRead;
    FileRead accountsRunning;
    FileRead failuresRunning;

    std::string pathOf(const char* file) const;
};
