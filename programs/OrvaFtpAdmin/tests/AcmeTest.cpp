// tls acme's parts that need no CA: the words refused before certbot runs,
// certbot's command line with the deploy hook it records, and a lineage
// laid out as certbot lays it (live links into its archive) put in place
// as the certificate store's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <win32/path.h>

#include "../AcmeCertbot.h"
#include "../../OrvaFtpServer/certificates/AcmeLineage.h"
#include "../AdminText.h"
#include "orva3/net/TlsCertificate.h"

namespace {

// The starting point of the AcmeCertbot tests that need a request: it passes check as it is, so a
// test changes only the fields it is about.
AcmeRequest goodRequest()
{
    AcmeRequest request;
    request.domains = {"ftp.example.org"};
    request.email = "admin@example.org";
    return request;
}

// The exit status a check ends the command with (0: taken).
int refusal(const AcmeRequest& request)
{
    // Only AdminError is caught; any other exception leaves the helper and fails the test instead
    // of passing for a refusal.
    try {
        AcmeCertbot::check(request);
        return 0;
    } catch (const AdminError& error) {
        return error.status;
    }
}

// The word after option in words ("" when the option is not there).
std::string after(const std::vector<std::string>& words, const std::string& option)
{
    // i + 1 is compared, not size() - 1, which would wrap round for an empty list. An option
    // standing last has no word after it and gives "".
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == option) return words[i + 1];
    return {};
}

bool has(const std::vector<std::string>& words, const std::string& word)
{
    for (const std::string& each : words)
        if (each == word) return true;
    return false;
}

// A folder of its own below /tmp for one test, removed with its contents when the object goes. It
// is handed on by reference, since a copy's destructor would delete the folder under the original.
class Folder {
public:
    Folder()
    {
        // mkdtemp writes the final name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/orvaacmeXXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }

    std::string operator/(const std::string& name) const { return (path / name).string(); }

    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static void write(const std::string& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static unsigned int mode(const std::string& file)
    {
        struct stat status {};
        // Masked to the nine permission bits, so it compares directly with 0600 or 0644. A file
        // that is not there gives 0, which neither expectation accepts.
        return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
    }

    std::filesystem::path path;
};

// TlsCertificate::create is given its paths in this form, while the streams and std::filesystem
// here work on the Linux path of the same file.
std::string win(const std::string& linuxPath)
{
    std::string path;
    win32::fromLinuxPath(linuxPath, path);
    return path;
}

// A lineage as certbot keeps one: archive/NAME/fullchainN.pem and
// privkeyN.pem, and live/NAME's links to them. The chain's second
// certificate stands for the issuer's.
std::string makeLineage(const Folder& folder, const std::string& name, int number)
{
    // The number tells one issue from the next. Calling this again with 2 for the same name adds
    // files beside those of 1 and turns the live links to them, as a renewal does.
    const std::string archive = folder / ("archive/" + name);
    const std::string live = folder / ("live/" + name);
    std::filesystem::create_directories(archive);
    std::filesystem::create_directories(live);
    const std::string n = std::to_string(number);
    std::string reason;
    EXPECT_TRUE(orva3::net::TlsCertificate::create(win(archive + "/leaf" + n + ".pem"),
                                                   win(archive + "/privkey" + n + ".pem"), name, reason))
        << reason;
    EXPECT_TRUE(orva3::net::TlsCertificate::create(win(archive + "/issuer" + n + ".pem"),
                                                   win(archive + "/issuerkey" + n + ".pem"), "issuer", reason))
        << reason;
    // The server's own certificate comes first and the issuer's after it, the order in which TLS
    // sends a chain.
    Folder::write(archive + "/fullchain" + n + ".pem",
                  Folder::read(archive + "/leaf" + n + ".pem") + Folder::read(archive + "/issuer" + n + ".pem"));
    for (const char* file : {"fullchain", "privkey"}) {
        // create_symlink fails where the name is taken, so the old link goes first. On the first
        // call there is none, and remove just returns false.
        std::filesystem::remove(live + "/" + file + ".pem");
        // The target is relative to the link's own folder: from live/NAME two steps up lead to the
        // lineage's root, then down into archive/NAME.
        std::filesystem::create_symlink("../../archive/" + name + "/" + file + n + ".pem", live + "/" + file + ".pem");
    }
    return live;
}

}  // namespace

TEST(AcmeCertbot, WordsThatCannotWorkAreRefusedAsBadInputBeforeCertbotRuns)
{
    // A plain function pointer is enough for the change because the lambdas capture nothing.
    struct Case {
        const char* what;
        void (*change)(AcmeRequest&);
    };
    // Each row spoils one thing in an otherwise good request, so the refusal can come from nothing
    // else. The label of 64 characters is one past the 63 that DNS allows, and the webroot and the
    // port are refused as a pair.
    const Case cases[] = {
        {"no domain", [](AcmeRequest& r) { r.domains.clear(); }},
        {"a wildcard", [](AcmeRequest& r) { r.domains = {"*.example.org"}; }},
        {"a name without a dot", [](AcmeRequest& r) { r.domains = {"localhost"}; }},
        {"a label that begins with a hyphen", [](AcmeRequest& r) { r.domains = {"-ftp.example.org"}; }},
        {"an empty label", [](AcmeRequest& r) { r.domains = {"ftp..example.org"}; }},
        {"a label of 64 characters", [](AcmeRequest& r) { r.domains = {std::string(64, 'a') + ".org"}; }},
        {"a second name that is none", [](AcmeRequest& r) { r.domains.push_back("ftp example.org"); }},
        {"no address", [](AcmeRequest& r) { r.email.clear(); }},
        {"an address without @", [](AcmeRequest& r) { r.email = "admin.example.org"; }},
        {"an address with a blank", [](AcmeRequest& r) { r.email = "ad min@example.org"; }},
        {"two addresses", [](AcmeRequest& r) { r.email = "a@example.org,b@example.org"; }},
        {"a server that is no http(s) URL", [](AcmeRequest& r) { r.server = "ftp://acme.example.org/dir"; }},
        {"a webroot with a port", [](AcmeRequest& r) { r.webroot = "/var/www/html"; r.httpPort = 8080; }},
    };
    // Without this the rows would prove little: a check that refused everything would pass them
    // all.
    EXPECT_EQ(0, refusal(goodRequest()));
    for (const Case& each : cases) {
        AcmeRequest request = goodRequest();
        each.change(request);
        EXPECT_EQ(STATUS_USAGE, refusal(request)) << each.what;
    }
    AcmeRequest several = goodRequest();
    // The other side of the rules: capitals, a digit and a hyphen inside a label are taken, as are
    // a second name, an https server given by address with a port, and a port without a webroot.
    several.domains.push_back("www.Example-2.org");
    several.server = "https://127.0.0.1:14000/dir";
    several.httpPort = 8080;
    EXPECT_EQ(0, refusal(several));
}

TEST(AcmeCertbot, CertonlyIsNonInteractiveWithTheChallengeTheKeyTheFoldersAndTheHook)
{
    AcmeRequest request = goodRequest();
    request.domains.push_back("www.example.org");
    // "HOOK" is a placeholder, which shows that the hook's text is handed through unchanged.
    const std::vector<std::string> standalone = AcmeCertbot::issueWords(request, "HOOK");
    EXPECT_EQ("certbot", standalone.at(0));
    EXPECT_EQ("certonly", standalone.at(1));
    for (const char* word : {"--non-interactive", "--agree-tos", "--no-eff-email", "--standalone"})
        EXPECT_TRUE(has(standalone, word)) << word;
    EXPECT_EQ("admin@example.org", after(standalone, "--email"));
    EXPECT_EQ("ftp.example.org", after(standalone, "--cert-name")) << "the first name names the lineage";
    EXPECT_EQ("HOOK", after(standalone, "--deploy-hook"));
    EXPECT_EQ("ecdsa", after(standalone, "--key-type"));
    EXPECT_EQ("secp256r1", after(standalone, "--elliptic-curve"));
    for (const char* absent : {"--server", "--http-01-port", "--webroot", "--config-dir"})
        EXPECT_FALSE(has(standalone, absent)) << absent << ": certbot's own default";
    EXPECT_EQ("/etc/letsencrypt/live/ftp.example.org", AcmeCertbot::lineageDir(request));
    EXPECT_EQ(std::vector<std::string>({"certbot", "renew"}), AcmeCertbot::renewWords(request));

    request.server = "https://127.0.0.1:14000/dir";
    request.httpPort = 5002;
    // One word of the request becomes two options: RSA-3072 gives --key-type rsa and
    // --rsa-key-size 3072.
    request.keyType = "RSA-3072";
    // A folder of one's own is split into config, work and logs. The lineage then lies below
    // config, and renew has to name the same config folder or certbot would look in its default
    // one.
    request.certbotDir = "/var/lib/orva-ftpd/letsencrypt";
    const std::vector<std::string> forwarded = AcmeCertbot::issueWords(request, "HOOK");
    EXPECT_EQ("https://127.0.0.1:14000/dir", after(forwarded, "--server"));
    EXPECT_EQ("5002", after(forwarded, "--http-01-port"));
    EXPECT_EQ("rsa", after(forwarded, "--key-type"));
    EXPECT_EQ("3072", after(forwarded, "--rsa-key-size"));
    EXPECT_EQ("/var/lib/orva-ftpd/letsencrypt/config", after(forwarded, "--config-dir"));
    EXPECT_EQ("/var/lib/orva-ftpd/letsencrypt/work", after(forwarded, "--work-dir"));
    EXPECT_EQ("/var/lib/orva-ftpd/letsencrypt/logs", after(forwarded, "--logs-dir"));
    EXPECT_EQ("/var/lib/orva-ftpd/letsencrypt/config/live/ftp.example.org", AcmeCertbot::lineageDir(request));
    EXPECT_EQ("/var/lib/orva-ftpd/letsencrypt/config", after(AcmeCertbot::renewWords(request), "--config-dir"));

    // The port is cleared first because check refuses a request that has both a webroot and a
    // port.
    request.httpPort = 0;
    request.webroot = "/var/www/html";
    const std::vector<std::string> webroot = AcmeCertbot::issueWords(request, "HOOK");
    EXPECT_TRUE(has(webroot, "--webroot"));
    EXPECT_FALSE(has(webroot, "--standalone"));
    EXPECT_EQ("/var/www/html", after(webroot, "--webroot-path"));
    EXPECT_FALSE(has(webroot, "--force-renewal")) << "no lineage yet";
}

TEST(AcmeCertbot, ALineageOfAnotherServerIsIssuedAgainFromTheOneAskedFor)
{
    char pattern[] = "/tmp/orva-acme-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    AcmeRequest request = goodRequest();
    request.certbotDir = folder;
    // With no renewal file yet there is no server to report, and the answer is empty rather than
    // an error.
    EXPECT_EQ("", AcmeCertbot::lineageServer(request));
    std::filesystem::create_directories(folder + "/config/renewal");
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before lineageServer reads it. The server line stands among others and below a section
    // heading, as in certbot's own file.
    std::ofstream(folder + "/config/renewal/ftp.example.org.conf")
        << "# renew_before_expiry = 30 days\nversion = 2.1.0\narchive_dir = /x\n\n[renewalparams]\n"
           "account = 0123\nserver = https://acme-staging-v02.api.letsencrypt.org/directory\n"
           "authenticator = standalone\n";
    request.lineageServer = AcmeCertbot::lineageServer(request);
    EXPECT_EQ("https://acme-staging-v02.api.letsencrypt.org/directory", request.lineageServer);
    struct Case {
        const char* server;  // asked for now ("" certbot's own)
        bool forced;
    };
    // The lineage stays with the staging server throughout. Asking for certbot's default or for
    // the local server differs from it and forces a new issue; asking for the staging server again
    // does not.
    for (const Case& c : {Case{"", true}, Case{"https://acme-staging-v02.api.letsencrypt.org/directory", false},
                          Case{"https://127.0.0.1:14000/dir", true}}) {
        request.server = c.server;
        EXPECT_EQ(c.forced, has(AcmeCertbot::issueWords(request, "HOOK"), "--force-renewal")) << c.server;
    }
    // An unset server counts as certbot's default, so a lineage from DEFAULT_SERVER matches it and
    // nothing is forced.
    request.lineageServer = AcmeCertbot::DEFAULT_SERVER;
    request.server = "";
    EXPECT_FALSE(has(AcmeCertbot::issueWords(request, "HOOK"), "--force-renewal"));
    std::filesystem::remove_all(folder);
}

TEST(AcmeCertbot, TheHookIsAShellLineCertbotCanRunWithTheDataFolderQuoted)
{
    EXPECT_EQ("/usr/lib/orva-ftpd/bin/orva-ftpd-admin --data-dir '/var/lib/orva-ftpd' tls acme-deploy",
              AcmeCertbot::deployHook("/usr/lib/orva-ftpd/bin/orva-ftpd-admin", "/var/lib/orva-ftpd"));
    // Inside single quotes a shell takes no escape, so the apostrophe is written by closing the
    // quotes, adding \' and opening them again. The doubled backslash is only C++'s spelling of
    // one.
    EXPECT_EQ("/opt/bin/orva-ftpd-admin --data-dir '/srv/it'\\''s data' tls acme-deploy",
              AcmeCertbot::deployHook("/opt/bin/orva-ftpd-admin", "/srv/it's data"));
    // certbot looks the hook's first word up as it stands, split at blanks.
    for (const char* program : {"/opt/my programs/orva-ftpd-admin", "/opt/$HOME/orva-ftpd-admin", ""}) {
        // The program's path is not quoted, so one with a blank or a $ is refused, and so is an
        // empty one. The status is STATUS_FAILED, unlike the STATUS_USAGE that check gives for bad
        // words.
        try {
            AcmeCertbot::deployHook(program, "/var/lib/orva-ftpd");
            // Reached only when deployHook returned; ADD_FAILURE records that and lets the
            // remaining paths be tried.
            ADD_FAILURE() << program << " taken";
        } catch (const AdminError& error) {
            EXPECT_EQ(STATUS_FAILED, error.status) << program;
        }
    }
    // Only words that need it are quoted: the address and the hook with its blank are, the options
    // are not.
    EXPECT_EQ("certbot renew --email 'a@example.org' --deploy-hook 'x y'",
              AcmeCertbot::shown({"certbot", "renew", "--email", "a@example.org", "--deploy-hook", "x y"}));
}

TEST(AcmeLineage, ALineageIsReadThroughItsLinksAndPutInPlaceWholeWithTheKeyOwnerOnly)
{
    Folder certbot;
    Folder data;
    const std::string live = makeLineage(certbot, "ftp.example.org", 1);
    AcmeLineage lineage;
    std::string reason;
    ASSERT_TRUE(lineage.read(live, reason)) << reason;
    EXPECT_EQ("CN=ftp.example.org", lineage.info().subject);

    // Over the files a server made for itself, readable by all.
    const std::string certificate = data / "OrvaFtpServer.crt";
    const std::string key = data / "OrvaFtpServer.key";
    Folder::write(certificate, "old certificate");
    // The old key is then made readable by all, so the 0600 expected below must come from place
    // and cannot be left over from the file it replaced.
    Folder::write(key, "old key");
    ::chmod(key.c_str(), 0644);
    // Starts as the opposite of what is expected, so NEW can only have been set by place.
    AcmeLineage::Placed placed = AcmeLineage::Placed::ALREADY;
    ASSERT_TRUE(lineage.place(certificate, key, placed, reason)) << reason;
    EXPECT_EQ(AcmeLineage::Placed::NEW, placed);
    EXPECT_EQ(Folder::read(live + "/fullchain.pem"), Folder::read(certificate)) << "the chain goes with it";
    EXPECT_EQ(Folder::read(live + "/privkey.pem"), Folder::read(key));
    EXPECT_EQ(0600u, Folder::mode(key));
    EXPECT_EQ(0644u, Folder::mode(certificate));
    EXPECT_FALSE(std::filesystem::is_symlink(certificate)) << "a copy, never a link into certbot's folders";
    // Exactly the certificate and the key: a temporary file left in the folder would make it
    // three.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(data.path), {})) << "nothing left beside";

    // The same pair a second time is recognised as being there already, which a caller can tell
    // from a change.
    ASSERT_TRUE(lineage.place(certificate, key, placed, reason)) << reason;
    EXPECT_EQ(AcmeLineage::Placed::ALREADY, placed);

    // A renewal moves the live links on to the archive's next files.
    makeLineage(certbot, "ftp.example.org", 2);
    AcmeLineage renewed;
    ASSERT_TRUE(renewed.read(live, reason)) << reason;
    // The first object still holds what it read before the links moved, so the two fingerprints
    // compare the old certificate with the new.
    EXPECT_NE(lineage.info().fingerprint, renewed.info().fingerprint);
    ASSERT_TRUE(renewed.place(certificate, key, placed, reason)) << reason;
    EXPECT_EQ(AcmeLineage::Placed::NEW, placed);
    EXPECT_EQ(Folder::read(certbot / "archive/ftp.example.org/privkey2.pem"), Folder::read(key));
}

TEST(AcmeLineage, APairThatDoesNotBelongTogetherOrCannotBeWrittenLeavesTheFilesAsTheyWere)
{
    Folder certbot;
    Folder data;
    const std::string live = makeLineage(certbot, "ftp.example.org", 1);
    makeLineage(certbot, "other.example.org", 1);
    AcmeLineage lineage;
    std::string reason;

    // Another lineage's key behind the link.
    std::filesystem::remove(live + "/privkey.pem");
    // The key is a valid one but belongs to another certificate, so read has to compare the pair
    // and not just parse each file.
    std::filesystem::create_symlink("../../archive/other.example.org/privkey1.pem", live + "/privkey.pem");
    EXPECT_FALSE(lineage.read(live, reason));
    EXPECT_FALSE(reason.empty());
    std::filesystem::remove(live + "/privkey.pem");
    EXPECT_FALSE(lineage.read(live, reason)) << "a link that leads nowhere";

    // Puts both live links back, now to the files of number 2, so that read succeeds and the
    // failures below are those of place alone.
    makeLineage(certbot, "ftp.example.org", 2);
    ASSERT_TRUE(lineage.read(live, reason)) << reason;
    // The certificate's name is a folder: the key goes back to what it was.
    const std::string key = data / "server.key";
    Folder::write(key, "old key");
    // A folder with something in it can neither be replaced by a file through a rename nor be
    // removed by a plain remove, so the certificate cannot be written, even by root.
    std::filesystem::create_directories(data / "server.crt/inside");
    AcmeLineage::Placed placed = AcmeLineage::Placed::ALREADY;
    EXPECT_FALSE(lineage.place(data / "server.crt", key, placed, reason));
    // The reason has to name the file that could not be written.
    EXPECT_NE(std::string::npos, reason.find("server.crt")) << reason;
    EXPECT_EQ("old key", Folder::read(key));
    // With no key there before, none is left alone without its certificate.
    std::filesystem::remove(key);
    // The same failure from the other starting state: undoing it now means removing the new key,
    // not restoring an old one.
    EXPECT_FALSE(lineage.place(data / "server.crt", key, placed, reason));
    EXPECT_FALSE(std::filesystem::exists(key));
}
