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

void wordsIn(const std::string& language, nlohmann::json& value)
{
    if (value.is_array()) {
        for (nlohmann::json& item : value) wordsIn(language, item);
        return;
    }
    if (!value.is_object()) return;
    for (auto member = value.begin(); member != value.end(); ++member) {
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
    if (language.empty() || answer.contentType != "application/json") return;
    // In English only the causes the defender words in Japanese change.
    if (language != "ja" && answer.body.find("\"causes\"") == std::string::npos) return;
    nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (body.is_discarded()) return;
    wordsIn(language, body);
    answer.body = body.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace ApiLanguage
