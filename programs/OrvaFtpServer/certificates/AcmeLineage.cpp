#include "AcmeLineage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <win32/path.h>

#include "orva3/file/SecretFile.h"
#include "orva3/net/TlsContext.h"

namespace {

constexpr unsigned int KEY_MODE = S_IRUSR | S_IWUSR;
constexpr unsigned int CERTIFICATE_MODE = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

// A lineage's PEM file, through its link; false, with reason, when it
// does not read.
bool readPem(const std::string& linuxPath, std::string& bytes, std::string& reason)
{
    std::string path;
    if (!win32::fromLinuxPath(linuxPath, path)) {
        reason = "file name not usable: " + linuxPath;
        return false;
    }
    return orva3::net::TlsCertificate::readFile(path, bytes, reason);
}

// What a file holds now; empty when there is none (or it does not read).
std::string heldBytes(const std::string& linuxPath)
{
    std::ifstream file(linuxPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void wipe(std::string& text)
{
    explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace

AcmeLineage::~AcmeLineage()
{
    wipe(keyPem);
}

bool AcmeLineage::read(const std::string& linuxFolder, std::string& reason)
{
    std::string certificate;
    std::string key;
    const bool read = readPem(linuxFolder + "/fullchain.pem", certificate, reason) &&
                      readPem(linuxFolder + "/privkey.pem", key, reason);
    const bool taken = read && take(std::move(certificate), std::move(key), reason);
    wipe(key);
    return taken;
}

bool AcmeLineage::take(std::string certificate, std::string key, std::string& reason)
{
    certificatePem = std::move(certificate);
    wipe(keyPem);
    keyPem = std::move(key);
    wipe(key);
    // As the server will load them: the key must be the certificate's.
    orva3::net::TlsContext context;
    if (!context.loadPem(certificatePem, keyPem, reason)) return false;
    return orva3::net::TlsCertificate::describe(certificatePem, described, reason);
}

bool AcmeLineage::place(const std::string& certificateFile, const std::string& keyFile, Placed& placed,
                        std::string& reason) const
{
    const bool keyWasThere = ::access(keyFile.c_str(), F_OK) == 0;
    std::string oldKey = heldBytes(keyFile);
    const bool sameKey = oldKey == keyPem;
    if (sameKey && heldBytes(certificateFile) == certificatePem) {
        wipe(oldKey);
        placed = Placed::ALREADY;
        return true;
    }
    bool done = sameKey || orva3::file::replaceSecretFile(keyFile, keyPem, KEY_MODE, reason);
    if (done && !orva3::file::replaceSecretFile(certificateFile, certificatePem, CERTIFICATE_MODE, reason)) {
        // The key goes back to what it was: a key without its certificate
        // would stop the server's next start.
        std::string ignored;
        if (!sameKey && keyWasThere) orva3::file::replaceSecretFile(keyFile, oldKey, KEY_MODE, ignored);
        if (!sameKey && !keyWasThere) ::unlink(keyFile.c_str());
        done = false;
    }
    wipe(oldKey);
    placed = Placed::NEW;
    return done;
}
