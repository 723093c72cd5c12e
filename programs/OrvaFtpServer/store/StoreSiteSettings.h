#pragma once
// The site's settings in the store: every row of every settings file that
// is the site's (SettingGroup::SITE: TLS requirements, names on the wire,
// the sessions' speed limits...) as site_setting (file's group, element,
// the file's text of the value). A server on the store takes them into its
// own files; what belongs to one machine never goes there. A file whose
// group several files share (an object store's) is there by its siteGroup.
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
// The group a file's rows are saved under.
const char* groupOf(const SettingsFile& file);
// Sets the record's SITE rows that the values hold and differ; true when
// one changed.
bool apply(const Values& values, SettingsRecord& record);
// The object stores the values hold that this server had not kept, kept
// from now on (ObjectStoreSettings): their files are to be written even
// where the values are the defaults.
std::vector<const SettingsFile*> keepStores(const Values& values);

}  // namespace StoreSiteSettings
