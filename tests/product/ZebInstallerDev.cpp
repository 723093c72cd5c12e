// ZebInstallerDev: the setup wizard's install without its window, and the
// one account of a development installation. scripts/run uses it to make
// and keep its installation under the build folder; the product tests use
// it too. Not part of the product and never installed.
//
//   ZebInstallerDev --medium DIR --program DIR --data DIR --port N --user NAME
//                   [--new-password] [--tls]
//
// Folders are absolute Linux paths. With no installation in the program folder yet
// (no cnf/initial.xml), the wizard's own install thread copies the medium's
// trees and writes the first settings (the FTP root DATA/ftproot, the first
// free port from N, no anonymous account); then the server starts at launch
// (initStart), the root gets a short text file, and the account NAME is made
// with a generated password (home: the root). An existing installation is
// kept as it is, but for its port when another program holds it now (the
// next free one is taken) and, with --new-password, the account's password.
// With --tls, an installation without TLS settings yet gets them, with TLS
// on and required for logins (an existing tls.xml is kept as it is), and
// when TLS is on the server's certificate is made now, as the server would
// make it at its start, so that its fingerprint can be printed first.
//
// The password is generated from OpenSSL's random source and stored only as
// the server stores every password; it is printed once, here, to the person
// who ran the command. Standard output, one "key=value" a line:
//
//   installed=1|0         made now, or kept
//   port=N                the server's port from now on
//   moved=M               the saved port M was taken: port is another
//   user=NAME
//   account=made|kept|missing|renewed
//   password=TEXT         only with made and renewed
//   tls=on|off            with --tls: whether the server offers TLS
//   fingerprint=HEX       with --tls and TLS on: the certificate's SHA-256
//
// Exit codes: 0 done; 1 a step failed (said on standard error); 2 usage;
// 3 an OrvaFtpServer of this user runs (nothing written: it would write its
// own files over these when it ends).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <win32/path.h>

#include "../../programs/OrvaFtpServer/server/MutexZeb.h"
#include "../../programs/OrvaFtpServer/services/ProgramGlobals.h"
#include "../../programs/OrvaFtpServer/server/UtilityTls.h"
#include "../../programs/OrvaFtpServer/records/AccessAccount.h"
#include "../../programs/OrvaFtpServer/records/AccountPassword.h"
#include "../../programs/OrvaFtpServer/records/AccessConfig.h"
#include "../../programs/OrvaFtpServer/records/AccessTls.h"
#include "../../programs/ZebInstaller/wizard/InstallerGlobals.h"
#include "../../programs/ZebInstaller/wizard/ThreadInstall.h"
#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityFile.h"
#include "orva3/type/Password.h"

namespace {

constexpr int passwordLength = 16;
// Letters and digits that no font confuses (no 0/O, 1/l/I).
const char passwordAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
const char* const helloName = "hello.txt";
const char* const helloText = "Hello from the Orva FTP server.\r\n";

struct Folders {
    std::string program;  // Win32 forms
    std::string data;
    std::string root;
};

// Says on standard error what failed; false, for the caller to answer.
bool refuse(const std::string& what)
{
    std::fprintf(stderr, "ZebInstallerDev: %s\n", what.c_str());
    return false;
}

// The Win32 form of an absolute path (resolved when it exists already).
bool toWin32(const std::string& linuxPath, std::string& win32Path)
{
    char* real = realpath(linuxPath.c_str(), nullptr);
    const std::string absolute = real ? real : linuxPath;
    std::free(real);
    return !absolute.empty() && absolute[0] == '/' && win32::fromLinuxPath(absolute, win32Path);
}

// Whether a listener could take the port now, as the server's does (every
// address, SO_REUSEADDR).
bool portIsFree(int port)
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const int on = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      listen(probe, 1) == 0;
    close(probe);
    return free;
}

int firstFreePort(int from)
{
    for (int port = from; port > 0 && port <= 65535; ++port)
        if (portIsFree(port)) return port;
    return 0;
}

// Rejection sampling keeps every letter of the alphabet equally likely.
bool generatePassword(std::string& password)
{
    const unsigned alphabetSize = sizeof passwordAlphabet - 1;
    const unsigned limit = 256 - 256 % alphabetSize;
    password.clear();
    while (password.size() < passwordLength) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
        for (unsigned char b : bytes)
            if (b < limit && password.size() < passwordLength) password += passwordAlphabet[b % alphabetSize];
    }
    return true;
}

bool install(const std::string& medium, const Folders& folders, int port)
{
    const std::string bin = medium + "/data/appProg/bin";
    if (chdir(bin.c_str()) != 0) return refuse("no medium at " + medium);
    installProgramDir = folders.program;
    installDataDir = folders.data;
    installRootDir = folders.root;
    installPort = port;
    installAnonymous = false;
    ThreadInstall thread;
    thread.run();
    for (const std::string& failure : thread.getFailures()) refuse(failure);
    return thread.getFailures().empty();
}

// The settings as the install left them, with the server started at launch.
bool startAtLaunch(const std::string& configPath)
{
    AccessConfig access;
    DataConfig config;
    if (access.read(configPath, config) != 0) return refuse("cannot read config.xml");
    config.setInitStart(true);
    return access.write(configPath, config) == 1 || refuse("cannot write config.xml");
}

// The saved port, or the next free one (saved, and the old one in moved)
// when another program holds it.
bool keepPort(const std::string& configPath, int& port, int& moved)
{
    AccessConfig access;
    DataConfig config;
    if (access.read(configPath, config) != 0) return refuse("cannot read config.xml");
    const int saved = config.getPort();
    port = firstFreePort(saved);
    if (port == 0) return refuse("no free port from " + std::to_string(saved));
    if (port == saved) return true;
    config.setPort(port);
    moved = saved;
    return access.write(configPath, config) == 1 || refuse("cannot write config.xml");
}

// Makes the account or gives it a new password; the password through out.
bool setAccount(const Folders& folders, const std::string& name, std::string& password)
{
    // The installation's own key, never one named for tests.
    unsetenv("ORVA_KEY_FILE");
    orva3::type::Password::setKeyFile(folders.data + "\\cnf\\OrvaPasswordKey.txt");
    if (!orva3::type::Password::initialize()) return refuse("no password key in the data folder");
    if (!generatePassword(password)) return refuse("no random bytes");
    const orva3::type::Password stored = AccountPassword::make(password);
    if (stored.getStored().empty()) return refuse("no password hash");

    const std::string path = folders.data + "\\dat\\account.xml";
    AccessAccount access;
    DataAccountList accounts;
    access.read(path, accounts);
    // A file there that does not read still holds what the administrator had.
    if (access.getReadState() == XmlReadState::BROKEN) return refuse("account.xml does not read; left as it is");
    const orva3::type::DateTime now = orva3::UtilityDateTime::now();
    DataAccount account = accounts.findByName(name);
    const bool known = account.getId() != -1;
    if (!known) {
        account.clear();
        account.setName(name);
        account.setStatus(1);
        account.setRemaker("scripts/run");
        account.setCreateDate(now);
    }
    account.setPassword(stored);
    account.setChangeDate(now);
    account.setUpdateDate(now);
    int id = 0;
    const bool listed = known ? accounts.update(name, account) == 1 : accounts.add(account, id) == 1;
    return (listed && access.write(path, accounts)) || refuse("cannot write account.xml");
}

bool accountExists(const Folders& folders, const std::string& name)
{
    AccessAccount access;
    DataAccountList accounts;
    access.read(folders.data + "\\dat\\account.xml", accounts);
    return accounts.exists(name);
}

// TLS for the demonstration: on, and required for logins, unless the
// installation says otherwise already; the certificate made when missing.
bool setUpTls(const Folders& folders, bool& on, std::string& fingerprint)
{
    const std::string path = folders.data + "\\cnf\\tls.xml";
    AccessTls access;
    DataTls tls;
    access.read(path, tls);
    if (access.getReadState() == XmlReadState::BROKEN) return refuse("tls.xml does not read; left as it is");
    tls.fillDefaultFiles(folders.data);
    if (access.getReadState() == XmlReadState::MISSING) {
        tls.setEnabled(true);
        tls.setRequireLogin(true);
        if (access.write(path, tls) != 1) return refuse("cannot write tls.xml");
    }
    on = tls.isEnabled();
    if (!on) return true;
    std::string reason;
    if (UtilityTls::ensureCertificate(tls, reason) < 0) return refuse("the TLS certificate: " + reason);
    orva3::net::TlsCertificate::Info info;
    if (!orva3::net::TlsCertificate::read(tls.getCertificateFile(), info, reason))
        return refuse("the TLS certificate does not read: " + reason);
    fingerprint = info.fingerprint;
    return true;
}

bool writeHello(const Folders& folders)
{
    const std::string path = folders.root + "\\" + helloName;
    if (orva3::UtilityFile::exists(path)) return true;
    std::string linuxPath;
    if (!win32::toLinuxPath(path, linuxPath)) return false;
    std::FILE* file = std::fopen(linuxPath.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fputs(helloText, file) >= 0;
    return std::fclose(file) == 0 && written;
}

int usage()
{
    std::fprintf(stderr, "usage: ZebInstallerDev --medium DIR --program DIR --data DIR --port N --user NAME "
                         "[--new-password] [--tls]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    bool newPassword = false;
    bool withTls = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--new-password") {
            newPassword = true;
        } else if (option == "--tls") {
            withTls = true;
        } else if (option.rfind("--", 0) == 0 && i + 1 < argc) {
            options[option.substr(2)] = argv[++i];
        } else {
            return usage();
        }
    }
    for (const char* needed : {"medium", "program", "data", "port", "user"})
        if (options[needed].empty()) return usage();
    const int wantedPort = std::atoi(options["port"].c_str());
    const std::string user = options["user"];
    if (wantedPort < 1 || wantedPort > 65535) return usage();

    Folders folders;
    if (!toWin32(options["program"], folders.program) || !toWin32(options["data"], folders.data)) {
        refuse("a folder is not an absolute path with a Shift_JIS name");
        return 1;
    }
    folders.root = folders.data + "\\ftproot";

    // Held until the end, so that no server starts while this one writes.
    MutexZeb running(programTitleEnglish);
    if (running.isAlreadyExists()) {
        std::printf("running=1\n");
        return 3;
    }

    const std::string configPath = folders.data + "\\cnf\\config.xml";
    const bool fresh = !orva3::UtilityFile::exists(folders.program + "\\cnf\\initial.xml");
    int port = 0;
    int moved = 0;
    if (fresh) {
        port = firstFreePort(wantedPort);
        if (port == 0) {
            refuse("no free port from " + options["port"]);
            return 1;
        }
        if (!install(options["medium"], folders, port) || !startAtLaunch(configPath)) return 1;
        if (!writeHello(folders)) {
            refuse("cannot write the root's " + std::string(helloName));
            return 1;
        }
    } else if (!keepPort(configPath, port, moved)) {
        return 1;
    }

    std::string account = "kept";
    std::string password;
    if (fresh || newPassword) {
        const bool known = accountExists(folders, user);
        if (!setAccount(folders, user, password)) return 1;
        account = known ? "renewed" : "made";
    } else if (!accountExists(folders, user)) {
        account = "missing";
    }

    bool tlsOn = false;
    std::string fingerprint;
    if (withTls && !setUpTls(folders, tlsOn, fingerprint)) return 1;

    std::printf("installed=%d\nport=%d\n", fresh ? 1 : 0, port);
    if (moved != 0) std::printf("moved=%d\n", moved);
    std::printf("user=%s\naccount=%s\n", user.c_str(), account.c_str());
    if (!password.empty()) std::printf("password=%s\n", password.c_str());
    if (withTls) std::printf("tls=%s\n", tlsOn ? "on" : "off");
    if (!fingerprint.empty()) std::printf("fingerprint=%s\n", fingerprint.c_str());
    return 0;
}
