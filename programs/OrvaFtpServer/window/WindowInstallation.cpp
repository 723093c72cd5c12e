#include "WindowInstallation.h"

#include <pwd.h>
#include <unistd.h>

#include "../services/ProgramGlobals.h"
#include "../services/ProgramSource.h"
#include "../records/DataLock.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

constexpr int MESSAGE_CHANGED = 2000131;

// The desktop's user: the one this program runs as, "uid=1000(alice)".
std::string desktopUser()
{
    const uid_t uid = geteuid();
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    const bool named = getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr;
    return "uid=" + std::to_string(uid) + (named ? "(" + std::string(found->pw_name) + ")" : "");
}

// The store takes the lists first; one it cannot take changes nothing.
void keepRunning(const DataAccountList* accounts, const DataFailureList* failures)
{
    const std::string refused = ProgramSource::keepRunning(accounts, failures);
    if (!refused.empty()) refuseAdmin(AdminRefusal::UNAVAILABLE, refused);
}

}  // namespace

WindowInstallation::WindowInstallation() : caller(desktopUser()) {}

WindowInstallation::~WindowInstallation() = default;

const std::string& WindowInstallation::getDataDir()
{
    if (dataDir.empty()) {
        DataLock::Guard guard(DataLock::get());
        dataDir = dataConfig.getDataDir();
    }
    return dataDir;
}

void WindowInstallation::tell(const std::string& line)
{
    said.push_back(line);
}

SettingsRecord WindowInstallation::readSettings(const SettingsFile& file)
{
    return globalSettings(file);
}

void WindowInstallation::writeSettings(const SettingsRecord& settings)
{
    globalSettings(settings.getFile()) = settings;
}

DataAccountList WindowInstallation::readAccounts()
{
    DataLock::Guard guard(DataLock::get());
    return dataAccountList;
}

DataFailureList WindowInstallation::readFailures()
{
    DataLock::Guard guard(DataLock::get());
    return dataFailureList;
}

void WindowInstallation::writeAccounts(const DataAccountList& accounts)
{
    keepRunning(&accounts, nullptr);
    DataLock::Guard guard(DataLock::get());
    DataAccountList merged(accounts);
    merged.keepFailCounts(dataAccountList);
    dataAccountList = merged;
}

void WindowInstallation::writeFailures(const DataFailureList& failures)
{
    keepRunning(nullptr, &failures);
    DataLock::Guard guard(DataLock::get());
    dataFailureList = failures;
    if (failureSwitch && dataConfig.isFailure() != *failureSwitch) {
        dataConfig.setFailure(*failureSwitch);
        said.push_back(*failureSwitch ? "failure rules turned on" : "failure rules turned off");
    }
}

void WindowInstallation::afterEdit()
{
    using orva3::convert::CodecShownText;
    for (const std::string& line : said) {
        if (!orva3::log::Logger::isEnabled(MESSAGE_CHANGED)) continue;
        orva3::type::PairList values;
        values.add("CHANGE", CodecShownText::fromUtf8(line));
        values.add("CALLER", CodecShownText::fromUtf8(caller));
        orva3::log::Logger::output(MESSAGE_CHANGED, values, "WindowInstallation", "afterEdit", __LINE__);
    }
    said.clear();
}

std::string WindowInstallation::shown(const AdminError& refusal)
{
    // The store's reason is shown as the window always showed it.
    if (refusal.kind == AdminRefusal::UNAVAILABLE) return ProgramSource::REFUSAL + std::string(refusal.what());
    return orva3::convert::CodecShownText::fromUtf8(refusal.what());
}
