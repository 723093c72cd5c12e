// What an external source's answer may make of a login: only a folder
// below the root or a named store's prefix for a home, only a name an
// account may have, only operations and protocols the server knows; every
// answer that is not one of the three is no answer at all.
#include "../ExternalIdentity.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

using Found = AccountDirectory::Answer;

// The flag for an amendment is left out here, so each text is read as a user's answer and an allow
// must bring a home. The last row, an allow alone, is therefore UNAVAILABLE, while the amendment
// test below reads the same text as FOUND.
TEST(ExternalIdentityTest, ReadsTheThreeAnswersAndRefusesEveryOtherText)
{
    // Most of the refused rows stay close to a good answer and break it in one way: a boolean
    // result, capitals, another key, an array around the object, a missing closing brace.
    // UNAVAILABLE keeps such a text apart from WRONG_SECRET, which stands for a denial the source
    // really gave.
    const struct {
        const char* text;
        Found found;
    } cases[] = {
        {R"({"result":"allow","home":"/ext/ann"})", Found::FOUND},
        {R"({"result":"deny"})", Found::WRONG_SECRET},
        {R"({"result":"unknown"})", Found::NOT_FOUND},
        // Not an answer: no login let in on it.
        {"", Found::UNAVAILABLE},
        {"allow", Found::UNAVAILABLE},
        {R"({"result":true})", Found::UNAVAILABLE},
        {R"({"result":"ALLOW","home":"/ext/ann"})", Found::UNAVAILABLE},
        {R"({"allow":true,"home":"/ext/ann"})", Found::UNAVAILABLE},
        {R"([{"result":"allow","home":"/ext/ann"}])", Found::UNAVAILABLE},
        {R"({"result":"allow","home":"/ext/ann")", Found::UNAVAILABLE},
        {R"({"result":"allow"})", Found::UNAVAILABLE},
    };
    for (const auto& c : cases) EXPECT_EQ(c.found, ExternalIdentity::readAnswer(c.text, "ann").answer) << c.text;
}

TEST(ExternalIdentityTest, HoldsHomesBelowTheRootOrAStoresPrefix)
{
    const struct {
        const char* home;  // JSON
        bool taken;
        const char* folder;
        const char* prefix;
    } cases[] = {
        {R"("/ext/ann")", true, "/ext/ann", ""},
        {R"("/ext/ann/")", true, "/ext/ann/", ""},
        {R"({"store":"main","prefix":"ext/ann"})", true, "", "ext/ann/"},
        {R"({"store":"main","prefix":"/ext//ann/"})", true, "", "ext/ann/"},
        {R"("/")", false, "", ""},
        {R"("//")", false, "", ""},
        {R"("ext/ann")", false, "", ""},
        {R"("/ext/../../etc")", false, "", ""},
        {R"("/..")", false, "", ""},
        {R"("/ext/./ann")", false, "", ""},
        {R"("/ext\\..\\x")", false, "", ""},
        {R"("C:\\Windows")", false, "", ""},
        {R"("/ext/a\u0000b")", false, "", ""},
        {R"("/ext/a\nb")", false, "", ""},
        {R"(17)", false, "", ""},
        {R"({"store":"main","prefix":"../other"})", false, "", ""},
        {R"({"store":"main","prefix":"ext/../../x"})", false, "", ""},
        {R"({"store":"main","prefix":""})", false, "", ""},
        {R"({"store":"main","prefix":"/"})", false, "", ""},
        {R"({"store":"../main","prefix":"ext"})", false, "", ""},
        {R"({"store":"main"})", false, "", ""},
    };
    for (const auto& c : cases) {
        // The home is spliced in as raw JSON, quotes included, so that a row can also be a number
        // or an object. The first row gives {"result":"allow","home":"/ext/ann"}.
        const ExternalIdentity::Answer answer =
            ExternalIdentity::readAnswer(std::string(R"({"result":"allow","home":)") + c.home + "}", "ann");
        EXPECT_EQ(c.taken ? Found::FOUND : Found::UNAVAILABLE, answer.answer) << c.home;
        // A refused row is judged by its answer alone; its empty folder and prefix columns are not
        // compared.
        if (!c.taken) continue;
        EXPECT_EQ(c.folder, answer.folder) << c.home;
        EXPECT_EQ(c.prefix, answer.prefix) << c.home;
    }
}

TEST(ExternalIdentityTest, TakesOnlyNamesRightsAndProtocolsTheServerKnows)
{
    // The text ends in a comma and its home is a good one, so a refusal below comes from the row's
    // own field.
    const std::string start = R"({"result":"allow","home":"/ext/ann",)";
    // An empty "deny" list is taken but an empty "protocols" list is refused. Group names are not
    // held to the rules for account names, so "$(id)" passes as plain text. That row needs the
    // R"x( delimiter, because the )" after id would end an ordinary raw string.
    const struct {
        const char* fields;
        bool taken;
    } cases[] = {
        {R"("name":"ann.lee")", true},
        {R"("name":"\u5c71\u7530")", true},
        {R"("name":"../root")", false},
        {R"("name":"a/b")", false},
        {R"("name":"a\\b")", false},
        {R"("name":"")", false},
        {R"("name":" ann")", false},
        {R"("name":"ann\r\nX")", false},
        {R"("name":"a|b")", false},
        {R"("name":7)", false},
        {R"("deny":["delete","rename"])", true},
        {R"("deny":[])", true},
        {R"("deny":["format-disk"])", false},
        {R"("deny":"delete")", false},
        {R"("quota":{"bytes":65536,"files":10})", true},
        {R"("quota":{"bytes":-1})", false},
        {R"("quota":{"bytes":"1G"})", false},
        {R"("protocols":["ftp","sftp","web"])", true},
        {R"("protocols":["ftp;rm -rf /"])", false},
        {R"("protocols":[])", false},
        {R"x("groups":["partners","$(id)"])x", true},
        {R"("groups":"partners")", false},
    };
    // One bad field makes the whole answer UNAVAILABLE; it is not dropped while the rest is kept.
    for (const auto& c : cases) {
        const std::string text = start + c.fields + "}";
        EXPECT_EQ(c.taken ? Found::FOUND : Found::UNAVAILABLE, ExternalIdentity::readAnswer(text, "ann").answer)
            << text;
    }
    const ExternalIdentity::Answer answer = ExternalIdentity::readAnswer(
        start + R"("name":"ann.lee","deny":["delete"],"quota":{"bytes":4096},"protocols":["sftp","web"]})", "ann");
    EXPECT_EQ("ann.lee", answer.name);
    EXPECT_TRUE(answer.hasDenied && answer.denied != 0);
    // A quota may name one limit alone: the files it leaves out read as 0, with hasQuota still
    // set.
    EXPECT_TRUE(answer.hasQuota && answer.quotaBytes == 4096 && answer.quotaFiles == 0);
    EXPECT_EQ("sftp,web", answer.protocols);
    // Without a "name" the account keeps the name the login was asked with.
    EXPECT_EQ("ann", ExternalIdentity::readAnswer(R"({"result":"allow","home":"/x"})", "ann").name);
}

TEST(ExternalIdentityTest, TheQuestionCarriesTheSecretAsJsonWhateverItHolds)
{
    ExternalIdentity::Question question;
    // Quotes, a backslash and a line feed would break the JSON if they were pasted in unescaped;
    // parse would then throw and fail the test. Comparing the parsed values shows that the
    // escaping loses nothing.
    question.user = "a\"b\\c\n";
    question.password = "p\"w'$(x)`y`";
    question.protocol = "ftps";
    question.address = "127.0.0.1";
    question.port = 2121;
    const nlohmann::json sent =
        nlohmann::json::parse(ExternalIdentity::questionText(question, 1700000000, "nonce-1"));
    EXPECT_EQ(question.user, sent["user"]);
    EXPECT_EQ("password", sent["secret"]["type"]);
    EXPECT_EQ(question.password, sent["secret"]["password"]);
    EXPECT_EQ("ftps", sent["protocol"]);
    EXPECT_EQ(2121, sent["port"]);
    EXPECT_EQ(1700000000, sent["time"]);
    EXPECT_EQ("nonce-1", sent["nonce"]);
    // The password is still set here, so this also shows that a fingerprint takes its place: the
    // type becomes "publickey" and no password is sent along.
    question.fingerprint = "SHA256:abc";
    const nlohmann::json key = nlohmann::json::parse(ExternalIdentity::questionText(question, 1, "n"));
    EXPECT_EQ("publickey", key["secret"]["type"]);
    EXPECT_EQ("SHA256:abc", key["secret"]["fingerprint"]);
    EXPECT_FALSE(key["secret"].contains("password"));
}

// An amendment's answer changes only what it names: no home is needed, a
// name is not taken, a home is held as a user's is, and "disabled" is a
// switch that can only disable.
TEST(ExternalIdentityTest, ReadsAnAmendmentsFieldsAndHoldsItsHomeAsAUsers)
{
    // A field that is named is still held to its rules, so a "disabled" that is no boolean or an
    // unknown protocol refuses the whole answer. The name "../x" does no harm because an
    // amendment's name is not read, though a user's answer with it is refused.
    const struct {
        const char* text;
        Found found;
    } cases[] = {
        {R"({"result":"allow"})", Found::FOUND},
        {R"({"result":"unknown"})", Found::NOT_FOUND},
        {R"({"result":"deny"})", Found::WRONG_SECRET},
        {R"({"result":"allow","quota":{"bytes":1024}})", Found::FOUND},
        {R"({"result":"allow","home":"/partners/ann"})", Found::FOUND},
        {R"({"result":"allow","home":"/../etc"})", Found::UNAVAILABLE},
        {R"({"result":"allow","home":"/"})", Found::UNAVAILABLE},
        {R"({"result":"allow","home":{"store":"main","prefix":".."}})", Found::UNAVAILABLE},
        {R"({"result":"allow","disabled":"yes"})", Found::UNAVAILABLE},
        {R"({"result":"allow","protocols":[]})", Found::UNAVAILABLE},
        {R"({"result":"allow","protocols":["gopher"]})", Found::UNAVAILABLE},
        {R"({"result":"allow","name":"../x"})", Found::FOUND},
        {"no json", Found::UNAVAILABLE},
    };
    // The third argument, true, is what marks the text as an amendment's answer.
    for (const auto& c : cases)
        EXPECT_EQ(c.found, ExternalIdentity::readAnswer(c.text, "alice", true).answer) << c.text;

    const ExternalIdentity::Answer none = ExternalIdentity::readAnswer(R"({"result":"allow","name":"bob"})", "alice", true);
    EXPECT_EQ("alice", none.name);
    // The flags tell a field the answer left out from one it set, so an allow with nothing else
    // amends nothing.
    EXPECT_FALSE(none.hasHome() || none.hasDenied || none.hasQuota || none.hasProtocols || none.disabled);
    const ExternalIdentity::Answer some = ExternalIdentity::readAnswer(
        R"({"result":"allow","quota":{"bytes":4096},"protocols":["ftp"],"disabled":true})", "alice", true);
    EXPECT_TRUE(some.hasQuota && some.quotaBytes == 4096);
    EXPECT_EQ("ftp", some.protocols);
    EXPECT_TRUE(some.disabled);
    EXPECT_FALSE(some.hasHome());
    // A false reads the same as no "disabled" at all.
    EXPECT_FALSE(ExternalIdentity::readAnswer(R"({"result":"allow","disabled":false})", "alice", true).disabled);
}

TEST(ExternalIdentityTest, AnAmendmentsQuestionNamesTheAccountsSourceAndNeverItsPassword)
{
    ExternalIdentity::Question question;
    question.user = "alice";
    question.password = "alice-secret";
    question.protocol = "sftp";
    // A source named in amend makes this an amendment's question. The secret's type is still told,
    // but the password set above is held back.
    question.amend = "local";
    const std::string text = ExternalIdentity::questionText(question, 1, "n");
    const nlohmann::json sent = nlohmann::json::parse(text);
    EXPECT_EQ("local", sent["account"]);
    EXPECT_EQ("password", sent["secret"]["type"]);
    EXPECT_FALSE(sent["secret"].contains("password"));
    // The raw text is searched too, so the password would be found under any key. It holds no
    // character that JSON escapes, so it would appear there as written.
    EXPECT_EQ(std::string::npos, text.find("alice-secret"));
    // With amend empty the question is a login's again and has no "account" member.
    question.amend.clear();
    EXPECT_FALSE(nlohmann::json::parse(ExternalIdentity::questionText(question, 1, "n")).contains("account"));
}
