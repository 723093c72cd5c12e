#include "AccountFields.h"

#include "../core/CommandId.h"
#include "SettingChecks.h"

using namespace CommandId;
using RecordFields::fromDateTime;
using RecordFields::fromNumber;
using RecordFields::toDateTime;
using RecordFields::toNumber;

namespace {

using Field = RecordField<DataAccount>;

constexpr Field OWN[] = {
    {{.element = "name", .check = SettingChecks::isNotEmpty, .adminName = "the account name",
      .adminRefusal = "the account name is empty", .pageControl = ID_USER_BOX, .pageRefusal = "ユーザ名は必須です。",
      .description = "the name the account logs in with"},
     [](const DataAccount& a) { return a.getName(); }, [](DataAccount& a, const std::string& t) { a.setName(t); }},
    {{.element = "password"}, [](const DataAccount& a) { return a.getPassword().getStored(); },
     [](DataAccount& a, const std::string& t) {
         orva3::type::Password password;
         password.setStored(t);
         a.setPassword(password);
     }},
    {{.element = "permission"}, [](const DataAccount& a) { return fromNumber(a.getPermission()); },
     [](DataAccount& a, const std::string& t) { a.setPermission(toNumber(t)); }},
    {{.element = "changeDate"}, [](const DataAccount& a) { return fromDateTime(a.getChangeDate()); },
     [](DataAccount& a, const std::string& t) { a.setChangeDate(toDateTime(t)); }},
    {{.element = "failCount"}, [](const DataAccount& a) { return fromNumber(a.getFailCount()); },
     [](DataAccount& a, const std::string& t) { a.setFailCount(toNumber(t)); }},
    {{.element = "status", .pageControl = ID_STATUS_COMBO}, [](const DataAccount& a) { return fromNumber(a.getStatus()); },
     [](DataAccount& a, const std::string& t) { a.setStatus(toNumber(t)); }},
    {{.element = "userDir", .type = SettingType::FOLDER, .check = SettingChecks::isBelowRoot, .adminKey = "--dir",
      .adminName = "the folder", .pageControl = ID_USER_DIR_BOX,
      .description = "the account's home, below the FTP root; ${user} stands for its name"},
     [](const DataAccount& a) { return a.getUserDir(); }, [](DataAccount& a, const std::string& t) { a.setUserDir(t); }},
    {{.element = "loginDir", .type = SettingType::FOLDER, .check = SettingChecks::isBelowRoot,
      .adminKey = "--login-dir", .adminName = "the login folder", .pageControl = ID_LOGIN_DIR_BOX,
      .description = "the folder a login starts in; empty: the home"},
     [](const DataAccount& a) { return a.getLoginDir(); }, [](DataAccount& a, const std::string& t) { a.setLoginDir(t); }},
    {{.element = "remaker", .pageControl = ID_REMARK_BOX}, [](const DataAccount& a) { return a.getRemaker(); },
     [](DataAccount& a, const std::string& t) { a.setRemaker(t); }},
};

}  // namespace

namespace AccountFields {

std::span<const RecordField<DataAccount>> all()
{
    static const std::vector<Field> fields = RecordFields::withStamps(OWN);
    return fields;
}

const RecordField<DataAccount>& name()
{
    return OWN[0];
}

}  // namespace AccountFields
