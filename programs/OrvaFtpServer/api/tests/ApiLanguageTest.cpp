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

// A refusal's answer carries its message beside its English whatever the
// language; a page's language words it whole from the message, and a
// security record's reason inside the record's own text.
TEST(ApiLanguage, RefusalsAndReasonsCarryTheirMessage)
{
    const std::string english = "the command must be an absolute path: bin/sh";
    ApiResponse refused = ApiResponse::json(400, {{"error", english}, {"field", "command"}});
    ApiLanguage::answerIn("", refused);
    const nlohmann::json plain = nlohmann::json::parse(refused.body);
    EXPECT_EQ(plain["error"], english) << "the English stays what the API answered";
    EXPECT_EQ(plain["messageId"], "{~} must be an absolute path: {}");
    EXPECT_EQ(plain["arguments"], (nlohmann::json {"the command", "bin/sh"}));
    ApiLanguage::answerIn("ja", refused);
    EXPECT_EQ(nlohmann::json::parse(refused.body)["error"],
              AdminWords::toShown("コマンドは絶対パスで指定してください：bin/sh"));

    // A single word is a code a program reads, left alone.
    ApiResponse coded = ApiResponse::json(404, {{"error", "share"}});
    const std::string before = coded.body;
    ApiLanguage::answerIn("", coded);
    EXPECT_EQ(coded.body, before);

    const std::string line = AdminWords::toShown("管理APIの要求を拒否しました。 結果=[400] 理由=[") + english + "]";
    ApiResponse log = ApiResponse::json(200, {{"records", {{{"code", 3000071}, {"text", line}, {"reason", english},
                                                            {"messageId", "{~} must be an absolute path: {}"},
                                                            {"arguments", {"the command", "bin/sh"}}}}}});
    ApiResponse inEnglish = log;
    ApiLanguage::answerIn("en", inEnglish);
    EXPECT_EQ(nlohmann::json::parse(inEnglish.body)["records"][0]["text"], line);
    ApiLanguage::answerIn("ja", log);
    const nlohmann::json record = nlohmann::json::parse(log.body)["records"][0];
    EXPECT_EQ(record["text"], AdminWords::toShown("管理APIの要求を拒否しました。 結果=[400] 理由=[コマンドは絶対パスで指定してください：bin/sh]"));
    EXPECT_EQ(record["reason"], AdminWords::toShown("コマンドは絶対パスで指定してください：bin/sh"));
}
