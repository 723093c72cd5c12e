// What the FTP engine offers of TLS: FEAT and HELP name the TLS commands
// only when a loaded context is offered.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <win32/path.h>

#include "orva3/ftp/ServerFtpThread.h"
#include "orva3/net/TlsCertificate.h"
#include "orva3/net/TlsContext.h"

using orva3::net::TlsCertificate;
using orva3::net::TlsContext;

namespace {

// Both tests share one loaded context, built once for the suite; each test makes its own session
// and lends it that context.
class ServerFtpThreadTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/orvaftptlsXXXXXX";
        folder = new std::filesystem::path(mkdtemp(pattern));
        std::string certificate;
        std::string key;
        // The certificate and context calls below are given win32-style paths, while
        // std::filesystem works with the Linux ones.
        ASSERT_TRUE(win32::fromLinuxPath((*folder / "server.crt").string(), certificate));
        ASSERT_TRUE(win32::fromLinuxPath((*folder / "server.key").string(), key));
        std::string reason;
        ASSERT_TRUE(TlsCertificate::create(certificate, key, "test.example", reason)) << reason;
        context = new TlsContext();
        // Loads the pair that create has just written, so the order of these two steps matters.
        ASSERT_TRUE(context->load(certificate, key, reason)) << reason;
    }
    static void TearDownTestSuite()
    {
        delete context;
        std::filesystem::remove_all(*folder);
        delete folder;
    }
    static std::filesystem::path* folder;
    static TlsContext* context;
};

std::filesystem::path* ServerFtpThreadTlsTest::folder = nullptr;
TlsContext* ServerFtpThreadTlsTest::context = nullptr;

TEST_F(ServerFtpThreadTlsTest, FeaturesNameTheTlsCommandsOnlyWhenTlsIsOffered) {
    orva3::net::ServerFtpThread session(nullptr, ".");
    std::vector<std::string> features;
    // addFeatures appends to the caller's list. The same vector goes through all three calls, so
    // the exact match at the end also relies on the first two adding nothing.
    session.addFeatures(features);
    EXPECT_TRUE(features.empty());
    // A context that never loaded is no TLS to offer.
    session.setTls(std::make_shared<TlsContext>(), true, true);
    EXPECT_FALSE(session.isTlsOffered());
    session.addFeatures(features);
    EXPECT_TRUE(features.empty());
    // The empty deleter leaves ownership with the fixture; a default one would free the context
    // with the session, before the other test and TearDownTestSuite use it.
    session.setTls(std::shared_ptr<const TlsContext>(context, [](const TlsContext*) {}), false, false);
    session.addFeatures(features);
    EXPECT_EQ((std::vector<std::string>{"AUTH TLS", "PBSZ", "PROT"}), features);
}

TEST_F(ServerFtpThreadTlsTest, HelpNamesTheTlsCommandsOnlyWhenTlsIsOffered) {
    // Splits on white space, so a command counts only as a whole word, and the set makes each
    // count 0 or 1.
    const auto words = [](const std::string& help) {
        std::set<std::string> found;
        std::istringstream text(help);
        for (std::string word; text >> word;) found.insert(word);
        return found;
    };
    orva3::net::ServerFtpThread session(nullptr, ".");
    std::set<std::string> listed = words(session.getHelpText());
    for (const char* word : {"AUTH", "PBSZ", "PROT"}) EXPECT_EQ(0u, listed.count(word)) << word;
    // FEAT is listed with or without TLS, which shows that the zero counts above do not come from
    // an empty help text.
    EXPECT_EQ(1u, listed.count("FEAT"));
    session.setTls(std::shared_ptr<const TlsContext>(context, [](const TlsContext*) {}), false, false);
    listed = words(session.getHelpText());
    for (const char* word : {"AUTH", "PBSZ", "PROT", "FEAT"}) EXPECT_EQ(1u, listed.count(word)) << word;
}

}  // namespace
