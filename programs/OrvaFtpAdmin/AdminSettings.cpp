// settings show | describe | set KEY VALUE [KEY VALUE ...] over the rows of
// the settings files' tables that have an admin key, and fingerprint
#include <algorithm>
#include <cstdio>
#include <memory>

#include "../OrvaFtpServer/records/DataSftp.h"
#include "../OrvaFtpServer/records/DataTls.h"
#include "../OrvaFtpServer/records/SettingsCheck.h"
#include "../OrvaFtpServer/records/SettingsFiles.h"
#include "../OrvaFtpServer/records/SftpHostKeys.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminValues.h"
#include "orva3/net/TlsCertificate.h"

namespace {

// A row of a table with an admin key.
struct Keyed {
    const SettingsFile* file;
    int row;

    const SettingRow& setting() const { return file->rows[static_cast<std::size_t>(row)]; }
};

// Every keyed row, in the order of the files and their rows.
std::vector<Keyed> keyedRows()
{
    std::vector<Keyed> keyed;
    for (const SettingsFile* file : SettingsFiles::all())
        for (std::size_t row = 0; row < file->rows.size(); ++row)
            if (file->rows[row].adminKey != nullptr) keyed.push_back({file, static_cast<int>(row)});
    return keyed;
}

Keyed keyedRow(const std::string& key)
{
    std::string keys;
    for (const Keyed& keyed : keyedRows()) {
        if (key == keyed.setting().adminKey) return keyed;
        keys += (keys.empty() ? "" : ", ") + std::string(keyed.setting().adminKey);
    }
    refuseInput("unknown setting " + key + " (" + keys + ")");
}

// Every settings file read together, as the rules between them see them.
class Settings {
public:
    explicit Settings(AdminTree& tree)
    {
        for (const SettingsFile* file : SettingsFiles::all()) {
            records.push_back(std::make_unique<SettingsRecord>(tree.readSettings(*file)));
            view.add(*records.back());
        }
    }

    SettingsRecord& of(const SettingsFile& file)
    {
        for (const auto& record : records)
            if (&record->getFile() == &file) return *record;
        refuseFailure(std::string("no settings of ") + file.path);
    }

    std::vector<const SettingsRecord*> all() const
    {
        std::vector<const SettingsRecord*> every;
        for (const auto& record : records) every.push_back(record.get());
        return every;
    }

    std::vector<std::unique_ptr<SettingsRecord>> records;
    SettingsRecords view;
};

int show(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "settings show");
    Settings settings(tree);
    for (const Keyed& keyed : keyedRows())
        std::printf("%-18s %s\n", keyed.setting().adminKey,
                    showValue(keyed.setting(), settings.of(*keyed.file).get(keyed.row)).c_str());
    return 0;
}

// The table as text: a line a key with its value, default, range and when a
// change takes effect, then what it is.
int describe(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "settings describe");
    Settings settings(tree);
    std::vector<std::vector<std::string>> lines = {{"KEY", "VALUE", "DEFAULT", "RANGE", "TAKES EFFECT", "WHAT IT IS"}};
    for (const Keyed& keyed : keyedRows()) {
        const SettingRow& row = keyed.setting();
        lines.push_back({row.adminKey, showValue(row, settings.of(*keyed.file).get(keyed.row)),
                         SettingRows::shownDefault(row), SettingRows::range(row), SettingRows::effectText(row.effect),
                         row.description});
    }
    std::vector<std::size_t> widths(lines.front().size(), 0);
    for (const auto& line : lines)
        for (std::size_t column = 0; column < line.size(); ++column)
            widths[column] = std::max(widths[column], line[column].size());
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t column = 0; column + 1 < line.size(); ++column)
            text += line[column] + std::string(widths[column] - line[column].size() + 2, ' ');
        std::printf("%s%s\n", text.c_str(), line.back().c_str());
    }
    return 0;
}

// The pairs into the records; which files they changed. Every rule between
// settings must hold afterwards.
std::vector<const SettingsFile*> applyPairs(const std::vector<std::pair<Keyed, SettingValue>>& pairs, Settings& settings)
{
    std::vector<const SettingsFile*> changed;
    for (const auto& [keyed, value] : pairs) {
        settings.of(*keyed.file).set(keyed.row, value);
        if (std::find(changed.begin(), changed.end(), keyed.file) == changed.end()) changed.push_back(keyed.file);
    }
    for (const auto& record : settings.records) {
        const SettingsRefusal refused = SettingsCheck::ofRules(*record, settings.view);
        if (refused.refused()) refuseInput(refused.admin);
    }
    return changed;
}

int set(AdminTree& tree, const AdminArguments& arguments)
{
    if (arguments.count() < 3 || arguments.count() % 2 != 1)
        refuseInput("usage: orva-ftpd-admin settings set KEY VALUE [KEY VALUE ...]");
    // Every pair is checked before the data folder is looked at, and the
    // rules between settings before the edit begins: bad input is refused
    // as such also while a server with its window holds the folder.
    std::vector<std::pair<Keyed, SettingValue>> pairs;
    for (std::size_t i = 1; i < arguments.count(); i += 2) {
        const Keyed keyed = keyedRow(arguments.positional(i));
        pairs.emplace_back(keyed, parseValue(keyed.setting(), arguments.positional(i + 1)));
    }
    {
        Settings current(tree);
        applyPairs(pairs, current);
    }
    tree.beginEdit();
    Settings settings(tree);
    const std::vector<const SettingsFile*> changed = applyPairs(pairs, settings);
    // The site's settings go where every server takes them from (a store),
    // first, so that a store that cannot be reached leaves the files as
    // they were.
    if (std::any_of(pairs.begin(), pairs.end(),
                    [](const auto& pair) { return pair.first.setting().group == SettingGroup::SITE; }))
        tree.writeSiteSettings(settings.all());
    for (const SettingsFile* file : changed) tree.writeSettings(settings.of(*file));
    std::printf("settings changed (the port, TLS, implicit FTPS and the log files' sizes take effect when the "
                "server starts next)\n");
    tree.finishEdit();
    return 0;
}

}  // namespace

int runSettings(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {}, {});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin settings show|describe|set ...");
    const std::string& action = arguments.positional(0);
    if (action == "show") return show(tree, arguments);
    if (action == "describe") return describe(tree, arguments);
    if (action == "set") return set(tree, arguments);
    refuseInput("unknown settings action " + action);
}

int runFingerprint(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {}, {});
    arguments.expectPositional(0, "fingerprint");
    DataTls tls;
    static_cast<SettingsRecord&>(tls) = tree.readSettings(TlsSettings::file());
    orva3::net::TlsCertificate::Info info;
    std::string reason;
    if (!orva3::net::TlsCertificate::read(tls.getCertificateFile(), info, reason))
        refuseFailure("the certificate does not read (" + toTerminal(reason) + "): " +
                      toLinux(tls.getCertificateFile()));
    std::printf("SHA-256 %s\n", info.fingerprint.c_str());
    return 0;
}

int runHostKeys(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {}, {});
    arguments.expectPositional(0, "host-keys");
    DataSftp sftp;
    static_cast<SettingsRecord&>(sftp) = tree.readSettings(SftpSettings::file());
    std::vector<SftpHostKeys::Key> keys;
    std::string reason;
    // Made where missing, as the server makes them at its start: an
    // installation makes them once, so that their fingerprints can be told.
    if (!SftpHostKeys::prepare(sftp.getHostKeyFiles(tree.getDataDir()), true, keys, reason))
        refuseFailure("the SFTP host keys: " + toTerminal(reason));
    for (const SftpHostKeys::Key& key : keys)
        std::printf("%s %s %s%s\n", key.facts.type.c_str(), key.facts.fingerprint.c_str(), toLinux(key.file).c_str(),
                    key.made ? " (made)" : "");
    return 0;
}
