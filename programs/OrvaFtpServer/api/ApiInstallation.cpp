#include "ApiInstallation.h"

#include "../services/ProgramGlobals.h"
#include "../services/ReloadRounds.h"
#include "../services/StoreFollower.h"
#include "../records/DataLock.h"
#include "../records/ServerRunFile.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {

constexpr int MESSAGE_CHANGED = 2000130;

}  // namespace

ApiInstallation::ApiInstallation(const ApiContext& context, std::string caller)
    : context(context), caller(std::move(caller))
{
}

ApiInstallation::~ApiInstallation() = default;

const std::string& ApiInstallation::getDataDir()
{
    if (dataDir.empty()) {
        DataLock::Guard guard(DataLock::get());
        dataDir = dataConfig.getDataDir();
    }
    return dataDir;
}

void ApiInstallation::tell(const std::string& line)
{
    said.push_back(line);
}

void ApiInstallation::warn(const std::string& line)
{
    warned.push_back(line);
}

void ApiInstallation::checkHolder()
{
    if (context.mode != ServerRunFile::MODE_SERVICE)
        refuseAdmin(AdminRefusal::HELD,
                    "a server with its settings window takes no edits through the admin API: its window holds the "
                    "records and writes them back when it closes; edit there, or run the server as a service");
}

void ApiInstallation::afterEdit()
{
    // Recorded once the edit is in place (a store's commit may refuse).
    using orva3::convert::CodecShownText;
    for (; recorded < said.size(); ++recorded) {
        if (!orva3::log::Logger::isEnabled(MESSAGE_CHANGED)) continue;
        orva3::type::PairList values;
        values.add("CHANGE", CodecShownText::fromUtf8(said[recorded]));
        values.add("CALLER", CodecShownText::fromUtf8(caller));
        orva3::log::Logger::output(MESSAGE_CHANGED, values, "ApiInstallation", "afterEdit", __LINE__);
    }
    // The store's lists first: a reload does not read them.
    StoreFollower::readAgain(TAKE_SECONDS);
    ReloadRounds::askAndWait(TAKE_SECONDS);
}
