// settings show | describe | set KEY VALUE [KEY VALUE ...] over the rows of
// the settings files' tables that have an admin key, and fingerprint
#include <algorithm>
#include <cstdio>

#include "../OrvaFtpServer/records/DataSftp.h"
#include "../OrvaFtpServer/records/DataTls.h"
#include "../OrvaFtpServer/administration/SettingsOperations.h"
#include "../OrvaFtpServer/server/SftpHostKeys.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminForward.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "AdminValues.h"
#include "orva3/net/TlsCertificate.h"

namespace {

// Carries out the settings, fingerprint and host-keys commands against the data that an AdminTree
// gives access to. runSettings parses the words once and hands the same arguments to show,
// describe or set, where positional 0 is still the action word. Both show and describe read the
// settings through SettingsOperations and only print them. A set first goes as a PATCH to a
// running server and is written directly when no server runs or the forward reports that it did
// not handle the edit. The two key commands load a settings record and print fingerprints from the
// files it names.
int show(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "settings show");
    std::vector<SettingsOperations::Setting> settings;
    require(SettingsOperations::read(tree, settings));
    for (const SettingsOperations::Setting& setting : settings)
        std::printf("%-18s %s\n", setting.row().adminKey, showValue(setting.row(), setting.value).c_str());
    return 0;
}

// The table as text: a line a key with its value, default, range and when a
// change takes effect, then what it is.
int describe(AdminTree& tree, const AdminArguments& arguments)
{
    arguments.expectPositional(1, "settings describe");
    std::vector<SettingsOperations::Setting> settings;
    require(SettingsOperations::read(tree, settings));
    std::vector<std::vector<std::string>> lines = {{"KEY", "VALUE", "DEFAULT", "RANGE", "TAKES EFFECT", "WHAT IT IS"}};
    for (const SettingsOperations::Setting& setting : settings) {
        const SettingRow& row = setting.row();
        lines.push_back({row.adminKey, showValue(row, setting.value), SettingRows::shownDefault(row),
                         SettingRows::range(row), SettingRows::effectText(row.effect), row.description});
    }
    // The heading line is measured with the rest, so a column is never narrower than its title and
    // the subtraction below cannot wrap under zero.
    std::vector<std::size_t> widths(lines.front().size(), 0);
    for (const auto& line : lines)
        for (std::size_t column = 0; column < line.size(); ++column)
            widths[column] = std::max(widths[column], line[column].size());
    for (const auto& line : lines) {
        std::string text;
        // The last column is left unpadded. In a column 12 wide, a cell of 3 characters gets 12 -
        // 3 + 2 = 11 spaces, so even the widest cell keeps a gap of two.
        for (std::size_t column = 0; column + 1 < line.size(); ++column)
            text += line[column] + std::string(widths[column] - line[column].size() + 2, ' ');
        std::printf("%s%s\n", text.c_str(), line.back().c_str());
    }
    return 0;
}

// The server takes absolute paths only: a relative one is this command's
// working folder's.
nlohmann::json sentWords(const SettingsOperations::Pairs& pairs)
{
    nlohmann::json body = nlohmann::json::object();
    for (const auto& [key, word] : pairs) {
        // A key that matches no row goes out as typed; nothing is refused here. A key given twice
        // keeps its last word, as the body is an object.
        std::string sent = word;
        for (const SettingsOperations::Setting& setting : SettingsOperations::rows())
            if (key == setting.row().adminKey) sent = AdminWords::absoluteWord(setting.row(), word);
        body[key] = sent;
    }
    return body;
}

// Checks the whole command line before anything is sent or written, then tries the running server
// and falls back to the direct write.
int set(AdminTree& tree, const AdminArguments& arguments)
{
    // The count includes the word set itself, so valid counts are odd: one pair makes 3, two make
    // 5, while 4 means a key without its value.
    if (arguments.count() < 3 || arguments.count() % 2 != 1)
        refuseInput("usage: orva-ftpd-admin settings set KEY VALUE [KEY VALUE ...] [--if-value KEY=VALUE ...]");
    SettingsOperations::Pairs pairs;
    for (std::size_t i = 1; i < arguments.count(); i += 2)
        pairs.emplace_back(arguments.positional(i), arguments.positional(i + 1));
    // What the administrator read of each setting it names: the set is
    // refused when another set one of them since.
    SettingsOperations::Pairs expected;
    for (const std::string& given : arguments.every("--if-value")) {
        // Only the first equals sign splits, so KEY=a=b expects the value a=b. KEY= expects an
        // empty value, and =b is refused for want of a key.
        const std::size_t equals = given.find('=');
        if (equals == std::string::npos || equals == 0)
            refuseInput("--if-value takes KEY=VALUE, the value the setting was read at: " + given);
        expected.emplace_back(given.substr(0, equals), given.substr(equals + 1));
    }
    if (serverRuns(tree)) {
        nlohmann::json body = sentWords(pairs);
        // The expected values go through the same path conversion as the new ones, so a relative
        // path given to --if-value is sent in absolute form too.
        if (!expected.empty()) body["expected"] = sentWords(expected);
        if (forwardEdit(tree, "PATCH", "/settings", body)) return 0;
    }
    // Reached also when a server runs but forwardEdit returned false. The pairs go in as typed
    // here, without sentWords.
    require(SettingsOperations::set(tree, pairs, expected));
    return 0;
}

}  // namespace

int runSettings(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {"--if-value"}, {});
    if (arguments.count() == 0) refuseInput("usage: orva-ftpd-admin settings show|describe|set ...");
    const std::string& action = arguments.positional(0);
    // Refused rather than ignored, since show and describe never look at the option.
    if (action != "set" && arguments.has("--if-value")) refuseInput("--if-value belongs to settings set");
    if (action == "show") return show(tree, arguments);
    if (action == "describe") return describe(tree, arguments);
    if (action == "set") return set(tree, arguments);
    refuseInput("unknown settings action " + action);
}

// Reads the certificate file that the TLS settings name and prints its SHA-256 fingerprint,
// without asking a running server.
int runFingerprint(AdminTree& tree, const std::vector<std::string>& words)
{
    const AdminArguments arguments(words, {}, {});
    arguments.expectPositional(0, "fingerprint");
    DataTls tls;
    // Only the base part of the record is assigned; the getters of DataTls then work on the values
    // just read.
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
    // The suffix tells the keys flagged as made from those without the flag.
    for (const SftpHostKeys::Key& key : keys)
        std::printf("%s %s %s%s\n", key.facts.type.c_str(), key.facts.fingerprint.c_str(), toLinux(key.file).c_str(),
                    key.made ? " (made)" : "");
    return 0;
}
