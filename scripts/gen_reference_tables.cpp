// Writes, as JSON on standard output, the tables the references are made
// from, read from the server's own code rather than from a copy:
//   settings  every settings file's rows (SettingsFiles), an object store's
//             rows under the stand-in name NAME
//   routes    the admin API's route table (addAllRoutes)
// scripts/gen_references.py renders them into docs/settings.md, docs/api.md
// and the man pages; the docs tests compare those with this output.
//   gen_reference_tables > tables.json
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "../programs/OrvaFtpServer/api/ApiContext.h"
#include "../programs/OrvaFtpServer/api/ApiRouteTable.h"
#include "../programs/OrvaFtpServer/records/ObjectStoreSettings.h"
#include "../programs/OrvaFtpServer/records/SettingsFiles.h"

namespace {

// The records' texts are Shift_JIS; JSON is UTF-8.
std::string text(const std::string& sjis)
{
    return apiText(sjis);
}

nlohmann::json fileOf(const SettingsFile& file)
{
    nlohmann::json rows = nlohmann::json::array();
    for (const SettingRow& row : file.rows) {
        rows.push_back({{"element", row.element},
                        {"key", row.adminKey == nullptr ? "" : row.adminKey},
                        {"type", SettingRows::typeName(row.type)},
                        {"default", text(SettingRows::shownDefault(row))},
                        {"range", text(SettingRows::range(row))},
                        {"effect", SettingRows::effectText(row.effect)},
                        {"site", row.group == SettingGroup::SITE},
                        {"onPage", row.pageControl != 0},
                        {"description", text(row.description)}});
    }
    std::string path = file.path;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return {{"path", path}, {"group", file.group}, {"title", text(file.title)}, {"rows", rows}};
}

}  // namespace

int main()
{
    nlohmann::json settings = nlohmann::json::array();
    for (const SettingsFile* file : SettingsFiles::all()) {
        if (ObjectStoreSettings::isStoreFile(*file)) continue;
        settings.push_back(fileOf(*file));
    }
    settings.push_back(fileOf(ObjectStoreSettings::file("NAME")));

    ApiContext context;
    ApiRoutes routes;
    addAllRoutes(routes, context);
    nlohmann::json table = nlohmann::json::array();
    for (const ApiRoute& route : routes.rows()) table.push_back({{"method", route.method}, {"path", route.pattern}});

    const nlohmann::json all = {{"settings", settings}, {"routes", table}};
    std::puts(all.dump(1).c_str());
    return 0;
}
