/*
 * Logs one record per corrected setting, with the file's full path, the element and its text, and
 * does nothing when that message is switched off.
 */
#include "SettingsCorrections.h"

#include "orva3/UtilityFile.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace {
constexpr int MESSAGE_DEFAULT_USED = 3000042;
}

namespace SettingsCorrections {

void log(const std::string& path, const std::vector<SettingsCorrection>& corrections, const char* source,
         const char* method)
{
    if (!orva3::log::Logger::isEnabled(MESSAGE_DEFAULT_USED)) return;
    for (const SettingsCorrection& correction : corrections) {
        orva3::type::PairList values;
        values.add("FILE", orva3::UtilityFile::getFullPath(path));
        values.add("SETTING", correction.element);
        // A hand edit's text, on one line of the log.
        std::string value = correction.text;
        // The cast matters where char is signed: bytes from 0x80 up would be negative there, count
        // as below 0x20 and turn non-ASCII text into question marks.
        for (char& c : value)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        values.add("VALUE", value);
        orva3::log::Logger::output(MESSAGE_DEFAULT_USED, values, source, method, __LINE__);
    }
}

}  // namespace SettingsCorrections
