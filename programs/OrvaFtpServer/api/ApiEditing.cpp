/*
 * Turns the members of a JSON request body into the words an AccountEdit takes, and refusals into
 * JSON answers. A write route parses with bodyObject(), then hands members to giveOption(), which
 * goes through folderRulesOf() or wordOf() and on failure fills the answer by notA(). Nothing here
 * keeps state: results come back through reference parameters, and a false return means the caller
 * should send the answer or make its own.
 */
#include "ApiEditing.h"

namespace ApiEditing {

bool bodyObject(const ApiRequest& request, nlohmann::json& body, ApiResponse& answer)
{
    // With exceptions off, malformed JSON comes back as a discarded value instead of throwing; a
    // valid array or bare text is refused as well.
    body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_discarded() && body.is_object()) return true;
    answer = refusal(400, "the body is a JSON object", "");
    return false;
}

bool wordOf(const nlohmann::json& value, std::string& word)
{
    if (value.is_string()) {
        word = value.get<std::string>();
        return true;
    }
    if (value.is_number_integer()) {
        word = value.dump();
        return true;
    }
    if (value.is_boolean()) {
        word = value.get<bool>() ? "on" : "off";
        return true;
    }
    if (value.is_null()) {
        word.clear();
        return true;
    }
    // What is left is a list, or an object or fraction such as 1.5, which have no word.
    if (!value.is_array()) return false;
    std::string joined;
    for (const nlohmann::json& item : value) {
        std::string each;
        // A list inside a list is refused, so the recursion goes one level deep. word is set only
        // once each item has passed: [1, true] gives "1,on".
        if (item.is_array() || !wordOf(item, each)) return false;
        joined += (joined.empty() ? "" : ",") + each;
    }
    word = joined;
    return true;
}

bool folderRulesOf(const nlohmann::json& value, std::string& text)
{
    if (value.is_string()) {
        text = value.get<std::string>();
        return true;
    }
    if (!value.is_array()) return false;
    text.clear();
    for (const nlohmann::json& rule : value) {
        std::string line;
        if (rule.is_string()) {
            line = rule.get<std::string>();
        } else if (rule.is_object() && rule.contains("path") && rule["path"].is_string() && rule.contains("allow")) {
            std::string allowed;
            if (!wordOf(rule["allow"], allowed)) return false;
            // An allow of null, "" or [] comes out as an empty word and is written as "none":
            // {"path": "/a", "allow": []} becomes "/a=none".
            line = rule["path"].get<std::string>() + "=" + (allowed.empty() ? "none" : allowed);
        } else {
            return false;
        }
        text += (text.empty() ? "" : "\n") + line;
    }
    return true;
}

bool giveOption(const std::string& member, const AccountOption* option, const nlohmann::json& value,
                AccountEdit& edit, ApiResponse& answer)
{
    std::string word;
    if (option == nullptr) {
        if (!folderRulesOf(value, word))
            return answer = notA(member, "a list of {\"path\": ..., \"allow\": [...]} or a text of PATH=OPS lines"),
                   false;
        edit.give("folder-rules", word);
        return true;
    }
    // A single value is wrapped so that one loop serves both cases. A list for an option that is
    // not repeated stays one item, which wordOf() joins by commas.
    const nlohmann::json items = option->repeated && value.is_array() ? value : nlohmann::json::array({value});
    for (const nlohmann::json& item : items) {
        if (!wordOf(item, word)) return answer = notA(member, "a text, a number or a switch"), false;
        edit.give(option->key, word);
    }
    return true;
}

bool switchOf(const nlohmann::json& value, bool& on)
{
    if (!value.is_boolean()) return false;
    on = value.get<bool>();
    return true;
}

ApiResponse refusal(int status, const std::string& message, const std::string& field)
{
    nlohmann::json body = {{"error", message}};
    if (!field.empty()) body["field"] = field;
    ApiResponse answer = ApiResponse::json(status, body);
    answer.reason = message;
    return answer;
}

ApiResponse refusal(const AdminError& error)
{
    nlohmann::json body = {{"error", error.what()}};
    if (!error.field.empty()) body["field"] = error.field;
    // The message's id and arguments go along only when the error carries an id.
    if (!error.messageId.empty()) {
        body["messageId"] = error.messageId;
        body["arguments"] = error.arguments;
    }
    ApiResponse answer = ApiResponse::json(error.httpStatus(), body);
    answer.reason = error.what();
    return answer;
}

ApiResponse notA(const std::string& member, const char* kind)
{
    return refusal(400, member + " must be " + kind, member);
}

}  // namespace ApiEditing
