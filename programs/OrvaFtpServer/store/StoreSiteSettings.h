#pragma once
// The site's settings in the store: every row of every settings file that
// is the site's (SettingGroup::SITE: TLS requirements, names on the wire,
// the sessions' speed limits...) as site_setting (file's group, element,
// the file's text of the value). A server on the store takes them into its
// own files; what belongs to one machine never goes there.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../records/SettingsRecord.h"
#include "StoreConnection.h"

namespace StoreSiteSettings {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Replaces the store's site settings with the SITE rows of the records
// (the caller's transaction).
void save(StoreConnection& connection, const std::vector<const SettingsRecord*>& records);
Values load(StoreConnection& connection);
// Sets the record's SITE rows that the values hold and differ; true when
// one changed.
bool apply(const Values& values, SettingsRecord& record);

}  // namespace StoreSiteSettings
