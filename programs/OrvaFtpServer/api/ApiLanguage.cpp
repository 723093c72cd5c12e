#include "ApiLanguage.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <nlohmann/json.hpp>

#include "../administration/AdminTexts.h"

namespace ApiLanguage {

namespace {

// The members whose texts are the administration's words, not data.
const std::set<std::string> WORDED = {"error", "description", "shown_default", "range", "effect", "incomplete"};

// The causes of a ban, "ログイン失敗×3 TLS失敗×1": each in the language.
std::string causesIn(const std::string& language, const std::string& causes)
{
    std::string shown;
    std::size_t at = 0;
    while (at < causes.size()) {
        const std::size_t blank = std::min(causes.find(' ', at), causes.size());
        if (blank > at) shown += (shown.empty() ? "" : " ") + AdminTexts::in(language, causes.substr(at, blank - at));
        at = blank + 1;
    }
    return shown;
}

// The message an object's member carries, by its id and arguments.
bool messageIn(const nlohmann::json& value, AdminTexts::Message& message)
{
    const auto id = value.find("messageId");
    const auto arguments = value.find("arguments");
    if (id == value.end() || !id->is_string() || arguments == value.end() || !arguments->is_array()) return false;
    message.id = id->get<std::string>();
    message.arguments.clear();
    for (const nlohmann::json& argument : *arguments)
        message.arguments.push_back(argument.is_string() ? argument.get<std::string>() : argument.dump());
    return !message.id.empty();
}

// A security log's record: its reason, kept in English inside the
// catalogue's Japanese ("理由=[the command must be ...]"), in the language.
void reasonIn(const std::string& language, nlohmann::json& record)
{
    AdminTexts::Message message;
    const auto reason = record.find("reason");
    const auto text = record.find("text");
    if (reason == record.end() || text == record.end() || !reason->is_string() || !text->is_string() ||
        !messageIn(record, message))
        return;
    const std::string was = reason->get<std::string>();
    const std::string now = AdminTexts::render(language, message);
    std::string line = text->get<std::string>();
    const std::size_t at = line.find("=[" + was + "]");
    if (at != std::string::npos) line.replace(at + 2, was.size(), now);
    *text = line;
    *reason = now;
}

void wordsIn(const std::string& language, nlohmann::json& value)
{
    if (value.is_array()) {
        for (nlohmann::json& item : value) wordsIn(language, item);
        return;
    }
    if (!value.is_object()) return;
    if (value.contains("reason") && value.contains("text")) reasonIn(language, value);
    AdminTexts::Message message;
    const bool carried = messageIn(value, message);
    for (auto member = value.begin(); member != value.end(); ++member) {
        if (member.key() == "error" && carried) {
            member.value() = AdminTexts::render(language, message);
            continue;
        }
        if (!member.value().is_string()) {
            wordsIn(language, member.value());
            continue;
        }
        const std::string text = member.value().get<std::string>();
        if (member.key() == "causes")
            member.value() = causesIn(language, text);
        else if (WORDED.count(member.key()) != 0)
            member.value() = AdminTexts::in(language, text);
    }
}

// A refusal answered from its English alone (the API's and the console's
// own): its message's id and arguments beside it, found by its row. A
// single word is a code the asker's program reads ("share", "old"), no
// message.
void withMessage(nlohmann::json& body)
{
    if (!body.is_object()) return;
    const auto error = body.find("error");
    if (error == body.end() || !error->is_string() || error->get<std::string>().find(' ') == std::string::npos) return;
    const AdminTexts::Message message = AdminTexts::messageOf(error->get<std::string>());
    if (message.id.empty()) return;
    body["messageId"] = message.id;
    body["arguments"] = message.arguments;
}

}  // namespace

std::string languageOf(const char* acceptLanguage)
{
    if (acceptLanguage == nullptr) return "";
    const std::string header = acceptLanguage;
    std::size_t at = 0;
    while (at < header.size()) {
        const std::size_t comma = std::min(header.find(',', at), header.size());
        std::string tag = header.substr(at, comma - at);
        tag = tag.substr(0, tag.find(';'));
        std::string primary;
        for (char c : tag) {
            if (c == '-' || c == '_') break;
            if (!std::isspace(static_cast<unsigned char>(c))) primary += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (primary == "ja") return "ja";
        if (primary == "en") return "en";
        at = comma + 1;
    }
    return "";
}

void answerIn(const std::string& language, ApiResponse& answer)
{
    if (answer.contentType != "application/json") return;
    const bool refused = answer.body.find("\"error\"") != std::string::npos &&
                         answer.body.find("\"messageId\"") == std::string::npos;
    // In English only the causes the defender words in Japanese change.
    if (!refused && (language.empty() || (language != "ja" && answer.body.find("\"causes\"") == std::string::npos)))
        return;
    nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (body.is_discarded()) return;
    if (refused) withMessage(body);
    if (!language.empty()) wordsIn(language, body);
    answer.body = body.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace ApiLanguage
