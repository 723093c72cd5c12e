#include "WindowInstallation.h"

#include <pwd.h>
#include <unistd.h>

#include "../records/ConfigSettings.h"
#include "../records/DataConfig.h"
#include "../services/ProgramSource.h"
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

}  // namespace

WindowInstallation::WindowInstallation() : caller(desktopUser()) {}

WindowInstallation::~WindowInstallation() = default;

void WindowInstallation::tell(const std::string& line)
{
    said.push_back(line);
}

void WindowInstallation::writeFailures(const DataFailureList& failures)
{
    RunningInstallation::writeFailures(failures);
    DataConfig config;
    static_cast<SettingsRecord&>(config) = readSettings(ConfigSettings::file());
    if (!failureSwitch || config.isFailure() == *failureSwitch) return;
    config.setFailure(*failureSwitch);
    writeSettings(config);
    said.push_back(*failureSwitch ? "failure rules turned on" : "failure rules turned off");
}

void WindowInstallation::done()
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
