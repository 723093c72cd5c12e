// The start's and the reload's TLS over the process's certificate store:
// what FTPS is handed and what the store holds for the console and the TCP
// API, with TLS on and off in the settings, for a renewal and for a pair
// that does not load. One test, in order: the process has one store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <win32/path.h>

#include "../../certificates/CertificateStore.h"
#include "../OrvaFtpServer.h"
#include "../UtilityTls.h"

namespace {

std::string win32Path(const std::filesystem::path& path)
{
    std::string converted;
    EXPECT_TRUE(win32::fromLinuxPath(path.string(), converted)) << path;
    return converted;
}

std::string contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        char pattern[] = "/tmp/orvautilitytlsXXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// The fingerprint the store holds; empty while it holds none.
std::string held()
{
    const auto pair = CertificateStore::global().current();
    return pair != nullptr ? pair->info().fingerprint : std::string();
}

std::string fingerprintOf(const std::filesystem::path& certificate)
{
    orva3::net::TlsCertificate::Info info;
    std::string reason;
    EXPECT_TRUE(orva3::net::TlsCertificate::read(win32Path(certificate), info, reason)) << reason;
    return info.fingerprint;
}

}  // namespace

TEST(UtilityTls, EveryListenersPairIsRenewedAtAReloadAndABrokenPairLeavesItWithTlsOnOrOff)
{
    Folder folder;
    const std::filesystem::path certificate = folder.path / "server.crt";
    const std::filesystem::path key = folder.path / "server.key";
    DataTls settings;
    settings.setCertificateFile(win32Path(certificate));
    settings.setKeyFile(win32Path(key));
    settings.setEnabled(false);
    OrvaFtpServer server;
    std::string reason;

    // TLS off and nothing held: a reload has nobody to read a pair for.
    EXPECT_TRUE(UtilityTls::reloadServer(settings, server));
    EXPECT_EQ("", held());
    ASSERT_TRUE(orva3::net::TlsCertificate::create(win32Path(certificate), win32Path(key), "first", reason)) << reason;
    // The console's start takes the pair; FTPS has none with TLS off.
    ASSERT_NE(nullptr, CertificateStore::global().hold(settings, reason)) << reason;
    const std::string first = fingerprintOf(certificate);
    EXPECT_EQ(first, held());

    // A renewal with TLS off still reaches the console and the API.
    Folder renewal;
    ASSERT_TRUE(orva3::net::TlsCertificate::create(win32Path(renewal.path / "r.crt"), win32Path(renewal.path / "r.key"),
                                                   "renewed", reason))
        << reason;
    write(key, contents(renewal.path / "r.key"));
    write(certificate, contents(renewal.path / "r.crt"));
    const std::string renewed = fingerprintOf(certificate);
    EXPECT_TRUE(UtilityTls::reloadServer(settings, server));
    EXPECT_EQ(renewed, held());
    EXPECT_FALSE(server.isTlsOffered());

    // TLS on: FTPS is handed the store's pair, and a pair that does not
    // load is refused for every listener alike.
    settings.setEnabled(true);
    std::string message;
    ASSERT_TRUE(UtilityTls::prepareServer(settings, server, message)) << message;
    EXPECT_TRUE(server.isTlsOffered());
    EXPECT_EQ(renewed, held());
    for (const bool tlsOn : {true, false}) {
        settings.setEnabled(tlsOn);
        write(certificate, "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n");
        EXPECT_FALSE(UtilityTls::reloadServer(settings, server)) << tlsOn;
        EXPECT_EQ(renewed, held()) << tlsOn;
        EXPECT_TRUE(server.isTlsOffered()) << tlsOn;
    }
}
