#pragma once
// What the admin API's write routes share: a request's JSON body as the
// words the administration operations take (the command line's words), and
// an operation's refusal as the answer, {"error": message, "field": name}
// with the refusal's HTTP status.
#include <string>

#include <nlohmann/json.hpp>

#include "../administration/AccountEdit.h"
#include "../administration/AccountOptions.h"
#include "../administration/AdminError.h"
#include "ApiExchange.h"

namespace ApiEditing {

// The body as a JSON object; false (answer set to a 400 naming what it
// must be) when it is none.
bool bodyObject(const ApiRequest& request, nlohmann::json& body, ApiResponse& answer);
// A JSON value as the word the command line would give: a text as it is, a
// whole number in decimal, true and false as on and off, null as "", a
// list of such values joined by commas. False for anything else.
bool wordOf(const nlohmann::json& value, std::string& word);
// Folder rules as one text, a rule a line: a text as it is, or a list
// whose items are texts "PATH=OPS" or {"path": PATH, "allow": OPS}.
bool folderRulesOf(const nlohmann::json& value, std::string& text);
// The folder rules' member, or a member of an option (AccountOptions.h; a
// repeated option's list gives each of its items), into the edit as the
// command line's words; false (answer set to a 400 at the member) when its
// value is not of its kind. option: the member's, null for folder_rules.
bool giveOption(const std::string& member, const AccountOption* option, const nlohmann::json& value,
                AccountEdit& edit, ApiResponse& answer);
// A boolean member; false when it is none.
bool switchOf(const nlohmann::json& value, bool& on);

ApiResponse refusal(const AdminError& error);
ApiResponse refusal(int status, const std::string& message, const std::string& field);
// A member whose value is not of its kind.
ApiResponse notA(const std::string& member, const char* kind);

}  // namespace ApiEditing
