#pragma once
// The subcommands of orva-ftpd-admin, each on the installation's files.
// words: what follows the subcommand's own name ("account add alice ...":
// "add alice ..."). Output goes to standard output; refusals are thrown
// (AdminText.h) before any file is written.
#include <string>
#include <vector>

class AdminTree;

int runAccount(AdminTree& tree, const std::vector<std::string>& words);
int runRule(AdminTree& tree, const std::vector<std::string>& words);
// The account groups (group.xml); a running server is reloaded after an edit.
int runGroup(AdminTree& tree, const std::vector<std::string>& words);
int runSettings(AdminTree& tree, const std::vector<std::string>& words);
int runFingerprint(AdminTree& tree, const std::vector<std::string>& words);
// The SFTP host keys, made where missing, with their fingerprints.
int runHostKeys(AdminTree& tree, const std::vector<std::string>& words);
int runStore(AdminTree& tree, const std::vector<std::string>& words);
// The keys the nodes of one site share, copied to or from another data folder.
int runSite(AdminTree& tree, const std::vector<std::string>& words);
// The site's one certificate in the store: renewed under a lease, its
// status, certbot's challenge hooks ("certificate ..." of site's words).
int runSiteCertificate(AdminTree& tree, const std::vector<std::string>& words);
int runBan(AdminTree& tree, const std::vector<std::string>& words);
int runShare(AdminTree& tree, const std::vector<std::string>& words);
// The web console's administrators.
int runAdmin(AdminTree& tree, const std::vector<std::string>& words);
int runHooks(AdminTree& tree, const std::vector<std::string>& words);
// One file of every record and setting, and the installation made from it.
int runBackup(AdminTree& tree, const std::vector<std::string>& words);
int runRestore(AdminTree& tree, const std::vector<std::string>& words);
// Through the running server's admin API.
int runStatus(AdminTree& tree, const std::vector<std::string>& words);
int runReload(AdminTree& tree, const std::vector<std::string>& words);
int runSession(AdminTree& tree, const std::vector<std::string>& words);
// A new bearer token for the admin API's TCP listener.
int runApiToken(AdminTree& tree, const std::vector<std::string>& words);
// A certificate by ACME through certbot, and its deploy hook.
int runTls(AdminTree& tree, const std::vector<std::string>& words);
