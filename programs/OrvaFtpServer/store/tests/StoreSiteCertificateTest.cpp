// The site certificate's lease, row and challenges against a real
// PostgreSQL started by the test, and the seal its key is kept under.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "../SiteSeal.h"
#include "../StoreNodes.h"
#include "../StoreSchema.h"
#include "../StoreSiteCertificate.h"
#include "TestPostgres.h"

namespace {

class StoreSiteCertificateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { postgres = new TestPostgres(); }
    static void TearDownTestSuite()
    {
        delete postgres;
        postgres = nullptr;
    }

    void SetUp() override
    {
        first = std::make_unique<StoreConnection>(postgres->conninfo(), "");
        first->exec("DROP SCHEMA public CASCADE");
        first->exec("CREATE SCHEMA public");
        StoreSchema::migrate(*first, StoreSchema::latest());
        second = std::make_unique<StoreConnection>(postgres->conninfo(), "");
    }

    // The lease's expiry put in the past, as the time of a dead holder's
    // lease passing.
    void expire(const std::string& name)
    {
        first->exec("UPDATE site_certificate_lease SET until = now() - interval '1 second' WHERE name = $1", {name});
    }

    static TestPostgres* postgres;
    std::unique_ptr<StoreConnection> first;
    std::unique_ptr<StoreConnection> second;
};

TestPostgres* StoreSiteCertificateTest::postgres = nullptr;

StoreSiteCertificate::Record record(const std::string& fingerprint)
{
    StoreSiteCertificate::Record made;
    made.name = "ftp.example.com";
    made.domains = "ftp.example.com";
    made.certificate = "-----BEGIN CERTIFICATE-----\n";
    made.keySealed = "orva-seal-1:key";
    made.accountSealed = "orva-seal-1:account";
    made.fingerprint = fingerprint;
    made.notAfter = "2027-03-18 02:00:00";
    return made;
}

TEST_F(StoreSiteCertificateTest, OneHolderAtATimeUntilTheLeaseIsGivenBackOrExpires)
{
    const std::string name = "ftp.example.com";
    StoreSiteCertificate::Lease held;
    ASSERT_TRUE(StoreSiteCertificate::takeLease(*first, name, "node1", 600, held));
    // The holder may take it again (a longer renewal); another may not.
    EXPECT_TRUE(StoreSiteCertificate::takeLease(*first, name, "node1", 600, held));
    EXPECT_FALSE(StoreSiteCertificate::takeLease(*second, name, "node2", 600, held));
    EXPECT_EQ("node1", held.holder);
    EXPECT_TRUE(held.live);
    // Only the holder writes the certificate.
    EXPECT_FALSE(StoreSiteCertificate::save(*second, record("AA"), "node2"));
    EXPECT_TRUE(StoreSiteCertificate::save(*first, record("AA"), "node1"));

    // A holder that died: its lease passes at the expiry, and its late
    // write is refused once another holds it.
    expire(name);
    EXPECT_FALSE(StoreSiteCertificate::lease(*second, name).live);
    EXPECT_FALSE(StoreSiteCertificate::save(*first, record("BB"), "node1"));
    ASSERT_TRUE(StoreSiteCertificate::takeLease(*second, name, "node2", 600, held));
    EXPECT_FALSE(StoreSiteCertificate::takeLease(*first, name, "node1", 600, held));
    EXPECT_EQ("node2", held.holder);
    EXPECT_TRUE(StoreSiteCertificate::save(*second, record("CC"), "node2"));

    // Given back: free for the next.
    StoreSiteCertificate::releaseLease(*first, name, "node1");
    EXPECT_EQ("node2", StoreSiteCertificate::lease(*first, name).holder);
    StoreSiteCertificate::releaseLease(*second, name, "node2");
    EXPECT_TRUE(StoreSiteCertificate::lease(*first, name).holder.empty());
    EXPECT_TRUE(StoreSiteCertificate::takeLease(*first, name, "node1", 600, held));

    StoreSiteCertificate::Record read;
    ASSERT_TRUE(StoreSiteCertificate::load(*first, "", read));
    EXPECT_EQ("CC", read.fingerprint);
    EXPECT_EQ("node2", read.renewedBy);
    EXPECT_FALSE(StoreSiteCertificate::load(*first, "other.example.com", read));
}

TEST_F(StoreSiteCertificateTest, ChallengesAreToldAsAnsweredOnlyByTheNodesThatReadThem)
{
    StoreNodes::announce(*first, "n1", "web 8444");
    StoreNodes::announce(*first, "n2", "web 8444");
    first->exec("UPDATE node SET schema = $1::integer", {std::to_string(StoreSchema::latest())});
    StoreSiteCertificate::putChallenge(*first, "tok-1", "tok-1.thumb", 3600);
    EXPECT_EQ((std::vector<std::string> {"n1", "n2"}), StoreSiteCertificate::notAnswering(*first, "tok-1"));

    const auto read = StoreSiteCertificate::challenges(*second);
    ASSERT_EQ(1U, read.size());
    EXPECT_EQ("tok-1.thumb", read.at("tok-1"));
    // A challenge replaced after n1 read it is not the one n1 answers.
    StoreSiteCertificate::putChallenge(*first, "tok-1", "tok-1.other", 3600);
    StoreSiteCertificate::noteAnswering(*second, "n1", read);
    EXPECT_EQ(2U, StoreSiteCertificate::notAnswering(*first, "tok-1").size());
    StoreSiteCertificate::noteAnswering(*second, "n1", StoreSiteCertificate::challenges(*second));
    EXPECT_EQ((std::vector<std::string> {"n2"}), StoreSiteCertificate::notAnswering(*first, "tok-1"));

    // Expired ones are no longer answered; removed ones are gone.
    StoreSiteCertificate::putChallenge(*first, "tok-2", "tok-2.thumb", 0);
    EXPECT_EQ(0U, StoreSiteCertificate::challenges(*first).count("tok-2"));
    StoreSiteCertificate::removeChallenge(*first, "tok-1");
    EXPECT_TRUE(StoreSiteCertificate::challenges(*first).empty());
}

std::string writeKeyFile(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + "/" + name + "-" + std::to_string(getpid());
    std::ofstream(path) << text;
    return path;
}

TEST(SiteSeal, OpensOnlyUnderTheSameKeyAndUnaltered)
{
    const std::string mine = writeKeyFile("mine", "origin and keys of this site\n");
    const std::string other = writeKeyFile("other", "origin and keys of another site\n");
    const std::string key = "-----BEGIN PRIVATE KEY-----\nMIG...\n-----END PRIVATE KEY-----\n";
    std::string sealed;
    std::string again;
    std::string reason;
    ASSERT_TRUE(SiteSeal::seal(mine, key, sealed, reason)) << reason;
    ASSERT_TRUE(SiteSeal::seal(mine, key, again, reason)) << reason;
    EXPECT_EQ(0U, sealed.rfind("orva-seal-1:", 0));
    EXPECT_EQ(std::string::npos, sealed.find("PRIVATE KEY"));
    EXPECT_NE(sealed, again) << "each seal takes a nonce of its own";

    std::string opened;
    ASSERT_TRUE(SiteSeal::open(mine, sealed, opened, reason)) << reason;
    EXPECT_EQ(key, opened);
    EXPECT_TRUE(SiteSeal::open(mine, again, opened, reason)) << reason;

    // Every refusal leaves nothing opened.
    std::string altered = sealed;
    altered[20] = altered[20] == 'A' ? 'B' : 'A';
    const struct {
        const char* why;
        std::string keyFile;
        std::string text;
    } refused[] = {
        {"another site's key", other, sealed},
        {"altered", mine, altered},
        {"cut short", mine, sealed.substr(0, 30)},
        {"not sealed", mine, key},
        {"no key file", mine + ".missing", sealed},
    };
    for (const auto& each : refused) {
        opened.clear();
        reason.clear();
        EXPECT_FALSE(SiteSeal::open(each.keyFile, each.text, opened, reason)) << each.why;
        EXPECT_TRUE(opened.empty()) << each.why;
        EXPECT_FALSE(reason.empty()) << each.why;
    }
    std::remove(mine.c_str());
    std::remove(other.c_str());
}

}  // namespace
