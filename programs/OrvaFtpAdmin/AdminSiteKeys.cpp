// site keys copy --to DATADIR | --from DATADIR: what the nodes of one site
// behind one address must share and keep in their own data folders, copied
// from one installation to another:
//   - the SFTP host keys (sftp.xml's files, paired by the type their names
//     ask for), so that a client that pinned the site's key meets the same
//     key on every node;
//   - the password key, so that an account file made on one node (a site
//     on files, a store's export) reads on the other: the target's own
//     stored passwords are wrapped anew under it (PasswordKey::adopt).
// The target's server must be stopped: it reads its keys when it starts.
// The source's host keys are made where they are not there yet, as
// host-keys makes them.
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../OrvaFtpServer/records/DataFileLock.h"
#include "../OrvaFtpServer/records/DataSftp.h"
#include "../OrvaFtpServer/records/PasswordKey.h"
#include "../OrvaFtpServer/records/ServerRunFile.h"
#include "../OrvaFtpServer/server/SftpHostKeys.h"
#include "AdminArguments.h"
#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"
#include "orva3/file/SecretFile.h"
#include "orva3/type/Password.h"

namespace {

const char* const USAGE = "site keys copy --to DATADIR | --from DATADIR";
const char* const KEY_FILE = "\\cnf\\OrvaPasswordKey.txt";
// What a key file may hold.
constexpr std::size_t KEY_LIMIT = 1 << 20;

std::string readWhole(const std::string& linuxPath)
{
    std::ifstream in(linuxPath, std::ios::binary);
    if (!in) refuseFailure("cannot read " + linuxPath);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > KEY_LIMIT) refuseFailure("not a key file (too large): " + linuxPath);
    return bytes;
}

// Written beside the target as a new owner-only file, then renamed over
// it: a reader finds the old key or the new one, whole.
void replaceSecret(const std::string& linuxPath, const std::string& bytes)
{
    const std::string beside = linuxPath + ".new";
    unlink(beside.c_str());
    std::string reason;
    if (!orva3::file::writeSecretFile(beside, bytes, 0600, reason))
        refuseFailure("cannot write " + beside + ": " + reason);
    if (rename(beside.c_str(), linuxPath.c_str()) != 0) {
        unlink(beside.c_str());
        refuseFailure("cannot replace " + linuxPath);
    }
}

std::vector<std::string> hostKeyFiles(AdminTree& tree)
{
    DataSftp sftp;
    static_cast<SettingsRecord&>(sftp) = tree.readSettings(SftpSettings::file());
    return sftp.getHostKeyFiles(tree.getDataDir());
}

void refuseWhileServed(AdminTree& target)
{
    pid_t pid = 0;
    std::string mode;
    if (ServerRunFile::probe(target.getDataDir(), pid, mode))
        refuseAdmin(AdminRefusal::HELD, "a server runs on " + toLinux(target.getDataDir()) + " (process " +
                                            std::to_string(pid) +
                                            "): stop it first; it takes the keys when it starts again");
}

void copyHostKeys(AdminTree& from, AdminTree& to)
{
    std::vector<SftpHostKeys::Key> keys;
    std::string reason;
    if (!SftpHostKeys::prepare(hostKeyFiles(from), true, keys, reason))
        refuseFailure("the SFTP host keys of " + toLinux(from.getDataDir()) + ": " + toTerminal(reason));
    const std::vector<std::string> targets = hostKeyFiles(to);
    // The same kinds on both sides, or a client would meet another key.
    std::vector<std::string> mine;
    std::vector<std::string> theirs;
    for (const SftpHostKeys::Key& key : keys) mine.push_back(SftpHostKeys::typeOfFile(key.file));
    for (const std::string& file : targets) theirs.push_back(SftpHostKeys::typeOfFile(file));
    if (mine != theirs) {
        const auto joined = [](const std::vector<std::string>& kinds) {
            std::string text;
            for (const std::string& kind : kinds) text += (text.empty() ? "" : ", ") + kind;
            return text;
        };
        refuseFailure("the host keys differ in kind (" + joined(mine) + " here, " + joined(theirs) +
                      " there): make sftp-host-keys and sftp-rsa-host-key the same on both first");
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string bytes = readWhole(toLinux(keys[i].file));
        replaceSecret(toLinux(targets[i]), bytes);
        std::printf("host key %s %s -> %s\n", keys[i].facts.type.c_str(), keys[i].facts.fingerprint.c_str(),
                    toLinux(targets[i]).c_str());
    }
}

// A source whose server never started still holds the distribution's
// published key: it is given a key of its own first, as its server would
// at its first start (its stored passwords wrapped anew), so that the copy
// runs whole rather than stopping after the host keys.
void ownSourceKey(AdminTree& source)
{
    const std::string keyFile = toLinux(source.getDataDir() + KEY_FILE);
    if (!PasswordKey::isPublished(keyFile)) return;
    DataFileLock lock(source.getDataDir());
    pid_t pid = 0;
    std::string mode;
    if (ServerRunFile::probe(source.getDataDir(), pid, mode))
        refuseAdmin(AdminRefusal::HELD, "the password key of " + toLinux(source.getDataDir()) +
                                            " is still the distribution's published one and its server runs (process " +
                                            std::to_string(pid) + "): stop it first");
    const PasswordKey::Outcome outcome = PasswordKey::rekeyIfPublished(source.getDataDir());
    if (!outcome.failure.empty())
        refuseFailure("the password key of " + toLinux(source.getDataDir()) + ": " + outcome.failure);
    // ORVA_KEY_FILE names another key file: this one is left as it is.
    if (PasswordKey::isPublished(keyFile))
        refuseFailure("the password key of " + toLinux(source.getDataDir()) +
                      " is still the distribution's published one: start its server once, then copy");
    std::printf("password key of %s made (%d stored passwords wrapped anew)\n",
                toLinux(source.getDataDir()).c_str(), outcome.accounts);
}

void copyPasswordKey(AdminTree& from, AdminTree& to)
{
    const std::string source = toLinux(from.getDataDir() + KEY_FILE);
    if (PasswordKey::isPublished(source))
        refuseFailure("the password key of " + toLinux(from.getDataDir()) +
                      " is still the distribution's published one: start its server once, then copy");
    std::string text = readWhole(source);
    const PasswordKey::Outcome outcome = PasswordKey::adopt(to.getDataDir(), text);
    OPENSSL_cleanse(text.data(), text.size());
    if (!outcome.failure.empty())
        refuseFailure("the password key of " + toLinux(to.getDataDir()) + ": " + outcome.failure);
    if (outcome.rekeyed)
        std::printf("password key -> %s (%d stored passwords wrapped anew)\n",
                    toLinux(to.getDataDir() + KEY_FILE).c_str(), outcome.accounts);
    else
        std::printf("password key: %s has it already\n", toLinux(to.getDataDir()).c_str());
}

}  // namespace

int runSite(AdminTree& tree, const std::vector<std::string>& words)
{
    if (!words.empty() && words[0] == "certificate") return runSiteCertificate(tree, words);
    const AdminArguments arguments(words, {"--to", "--from"}, {});
    arguments.expectPositional(2, USAGE);
    if (arguments.positional(0) != "keys" || arguments.positional(1) != "copy")
        refuseInput(std::string("usage: orva-ftpd-admin ") + USAGE);
    std::string other;
    const bool to = arguments.value("--to", other);
    std::string ignored;
    if (to == arguments.value("--from", ignored)) refuseInput(std::string("usage: orva-ftpd-admin ") + USAGE);
    if (!to) other = ignored;
    // This installation first: run as root, the command becomes its owner.
    tree.getDataDir();
    AdminTree named(other);
    named.getDataDir();
    if (named.getDataDir() == tree.getDataDir()) refuseInput("the two data folders are one: " + other);
    AdminTree& source = to ? tree : named;
    AdminTree& target = to ? named : tree;
    // Everything that could stop the copy halfway is settled before the
    // first key is written.
    ownSourceKey(source);
    // The target's files as one edit: no other command's between.
    DataFileLock lock(target.getDataDir());
    refuseWhileServed(target);
    copyHostKeys(source, target);
    copyPasswordKey(source, target);
    // The password store back on this installation's key.
    orva3::type::Password::setKeyFile(tree.getDataDir() + KEY_FILE);
    orva3::type::Password::initialize();
    return 0;
}
