#pragma once
// The records in a site's PostgreSQL store (StoreLists, StoreBanTable,
// StoreSiteSettings), shared by every server of the site. An edit is one
// transaction from its first read or write of a list to commit, holding the
// lists' tables against other editors; the connection is made at the first
// use, so an edit that touches no list (a setting of this machine) never
// needs the store. The running server's lists come from its follower
// (beginServing) and go back to nobody at its stop: they are the store's.
// Every StoreError is worded as the admin command says it: its reason, then
// "; nothing changed".
#include <memory>

#include "../records/DataStoreSettings.h"
#include "../store/StoreConnection.h"
#include "RecordSource.h"

class StoreRecordSource : public RecordSource {
public:
    explicit StoreRecordSource(const DataStoreSettings& settings);
    ~StoreRecordSource() override;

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
    DataStoreSettings settings;
    std::shared_ptr<StoreConnection> connected;
    bool editing = false;
    // The edit's transaction, from its first list read or write to commit.
    std::unique_ptr<StoreTransaction> edit;

    // The connection, in the edit's transaction while an edit runs.
    StoreConnection& forList();
};
