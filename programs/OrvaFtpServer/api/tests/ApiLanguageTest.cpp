// An answer in the language its asker reads: Accept-Language's first
// language this server speaks decides, and only the administration's words
// change, never the data beside them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../administration/AdminWords.h"
#include "../ApiLanguage.h"

TEST(ApiLanguage, TheFirstLanguageSpokenDecides)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {nullptr, ""},            {"", ""},             {"ja", "ja"},          {"ja-JP,ja;q=0.9,en;q=0.8", "ja"},
        {"en-US,en;q=0.9", "en"}, {"fr,ja;q=0.5", "ja"}, {"de, en;q=0.7, ja;q=0.3", "en"}, {"JA_jp", "ja"},
        {"jam", ""},              {"fr", ""},
    };
    for (const auto& [header, language] : cases)
        EXPECT_EQ(ApiLanguage::languageOf(header), language) << (header ? header : "(none)");
}

TEST(ApiLanguage, OnlyTheAdministrationsWordsChange)
{
    ApiResponse answer = ApiResponse::json(404, {{"error", "no account no account x"},
                                                 {"field", "name"},
                                                 {"settings", {{{"key", "port"}, {"effect", "next start"},
                                                                {"value", "at once"}}}}});
    ApiLanguage::answerIn("ja", answer);
    const nlohmann::json japanese = nlohmann::json::parse(answer.body);
    // The account's name is carried as it stands, even when it reads as a row's text.
    EXPECT_EQ(japanese["error"], AdminWords::toShown("アカウント no account x はありません"));
    EXPECT_EQ(japanese["field"], "name");
    EXPECT_EQ(japanese["settings"][0]["effect"], AdminWords::toShown("次回起動時"));
    EXPECT_EQ(japanese["settings"][0]["value"], "at once");

    ApiResponse bans = ApiResponse::json(200, {{"bans", {{{"address", "192.0.2.7"},
                                                          {"causes", AdminWords::toShown("ログイン失敗×3 TLS失敗×1")}}}}});
    ApiResponse unasked = bans;
    ApiLanguage::answerIn("", unasked);
    EXPECT_EQ(unasked.body, bans.body) << "an asker who names no language gets the causes as written";
    ApiLanguage::answerIn("en", bans);
    EXPECT_EQ(nlohmann::json::parse(bans.body)["bans"][0]["causes"], AdminWords::toShown("failed logins ×3 TLS failures ×1"));

    ApiResponse page = ApiResponse::text(200, "text/html", "<p>no account x</p>");
    ApiLanguage::answerIn("ja", page);
    EXPECT_EQ(page.body, "<p>no account x</p>");
}
