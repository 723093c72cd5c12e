// orva-ftpd-admin: accounts, failure rules, settings and bans of an installed
// server from the command line, for a host without a desktop. See --help
// and the man page (dist/man/orva-ftpd-admin.1.scd).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AdminCommands.h"
#include "AdminText.h"
#include "AdminTree.h"

namespace {

// One string made of adjacent literals, which the compiler joins: each line brings its own \n,
// quotes inside it are escaped, and no comma may stand between two lines. The text holds a bare %u
// (the group pattern), so it has to be written with fputs as dispatch does; as a printf format
// that would be read as a conversion. The commands described here are the ones dispatch accepts,
// so a new command needs its entry here, in dispatch's list of known commands and in its chain of
// calls.
const char* const HELP =
    "usage: orva-ftpd-admin [--data-dir FOLDER] COMMAND ...\n"
    "       orva-ftpd-admin --help | --version\n"
    "\n"
    "Edits the accounts, failure rules, settings and bans of an installed ORVA FTP server.\n"
    "The data folder is the one the installation names (bin/../cnf/initial.xml beside\n"
    "this program) unless --data-dir names one. While a server runs there (a service,\n"
    "one with its settings window, or one headless) an edit goes to it through its\n"
    "admin API and is its at once; without one the files are edited here. Where its API\n"
    "does not answer, a service takes the edit at a reload; with the settings window or\n"
    "headless the edit is refused (exit 1) and nothing is changed.\n"
    "\n"
    "Accounts:\n"
    "  account list\n"
    "  account show NAME\n"
    "  account rescan NAME\n"
    "  account add NAME --dir FOLDER [--login-dir FOLDER] [--disabled] [--password-stdin] [--make-dir] [POLICY]\n"
    "  account change NAME [--name NEW] [--dir FOLDER] [--login-dir FOLDER] [--make-dir] [--if-version N] [POLICY]\n"
    "  account enable NAME [--if-version N]\n"
    "  account disable NAME [--if-version N]\n"
    "  account remove NAME [--if-version N]\n"
    "  account password NAME [--password-stdin] [--if-version N]\n"
    "      FOLDER is relative to the FTP root; ${user} stands for the account's name.\n"
    "      A password is asked twice without echo, or read as one line of standard\n"
    "      input with --password-stdin; it is never an argument. The account\n"
    "      \"anonymous\" takes any password and is asked none.\n"
    "      POLICY: --deny OPS | --allow OPS (OPS: list,download,upload,overwrite,append,\n"
    "      delete,rename,mkdir,rmdir; --deny none allows all); --folder-rule PATH=OPS\n"
    "      (the operations allowed in PATH and below it, PATH itself included, so\n"
    "      --make-dir makes PATH's folder with it; repeatable; PATH= removes it);\n"
    "      --add-key FILE|- (OpenSSH public keys for SFTP, repeatable; - reads them from\n"
    "      standard input); --remove-key FINGERPRINT (SHA256:..., as account show lists);\n"
    "      --ssh-methods password,publickey|password|publickey (how SFTP may log in);\n"
    "      --ssh-steps publickey,password|publickey,keyboard-interactive|\n"
    "      password,keyboard-interactive|\"\" (SFTP's methods one after the other;\n"
    "      keyboard-interactive: the TOTP code; \"\": one method is enough);\n"
    "      --totp-enroll (change: a second factor, its otpauth:// address printed once);\n"
    "      --totp-remove (change: the second factor dropped);\n"
    "      --download-limit KIB; --upload-limit KIB (KiB/s, 0: the server's);\n"
    "      --max-sessions N (0: any); --allow-from PREFIXES (comma-separated, \"\": anywhere);\n"
    "      --quota-bytes SIZE (K, M, G; 0: none); --quota-files N (0: none);\n"
    "      --expires YYYY-MM-DD (\"\": never); --require-tls on|off;\n"
    "      --protocols ftp,ftps,sftp,web (ftps: FTP with TLS for the login and data;\n"
    "      \"\": every one); --group NAME[,NAME] (groups, first first; with one, --dir\n"
    "      may be left to the group).\n"
    "      --mount PATH=local:FOLDER|object:STORE/PREFIX[,quota-bytes=N][,quota-files=N]\n"
    "      (a storage seen at PATH of the account's tree, with the account's own quota\n"
    "      there; repeatable; FOLDER below the FTP root, several accounts may mount it);\n"
    "      --unmount PATH (repeatable).\n"
    "      A new \"anonymous\" account may only list and download unless told.\n"
    "      --if-version N: the edit is made only while the account is at version N\n"
    "      (account show prints it; every edit moves it on); otherwise nothing changes\n"
    "      and the command ends with exit status 3.\n"
    "\n"
    "Account groups (dat/group.xml; a running server takes an edit at once):\n"
    "  group list\n"
    "  group show NAME\n"
    "  group add NAME [--dir PATTERN] [POLICY]\n"
    "  group change NAME [--name NEW] [--dir PATTERN] [POLICY]\n"
    "  group remove NAME\n"
    "      group change and remove take --if-version N (group show prints it) as\n"
    "      account change does.\n"
    "      PATTERN: the members' home; %u stands for the account's name as one folder.\n"
    "      POLICY as an account's but for keys and groups. An account takes each value\n"
    "      it leaves unset from the first of its groups that sets it.\n"
    "\n"
    "Failure rules:\n"
    "  rule list\n"
    "  rule add NAME KIND (--code CODE [--message TEXT] | --no-reply)\n"
    "           [--user NAME] [--address IP] [--method WORD] [--option TEXT] [--disabled]\n"
    "      KIND: connect login download upload delete rename logout other\n"
    "      (other answers the command --method names); IP may be a network with its\n"
    "      prefix length (192.0.2.0/24, 2001:db8::/32)\n"
    "  rule change ID [--name NAME] [--kind KIND] [--code CODE | --no-reply] [--message TEXT]\n"
    "              [--user NAME] [--address IP] [--method WORD] [--option TEXT] [--disabled]\n"
    "  rule move ID POSITION\n"
    "      POSITION: 1 is the first rule tried\n"
    "  rule enable ID\n"
    "  rule disable ID\n"
    "  rule remove ID\n"
    "      Each of change, move, enable, disable and remove takes --if-version N\n"
    "      (rule list shows each rule's version=N) as account change does.\n"
    "\n"
    "Bans (the defender's list, kept in the data folder's dat/ban.txt):\n"
    "  ban list\n"
    "      the addresses and prefixes banned now, until when and why\n"
    "  ban show ADDRESS\n"
    "      the one ban the address names, with its version\n"
    "  ban add ADDRESS [--time SECONDS]\n"
    "      ADDRESS: an IPv4 or IPv6 address or a prefix (192.0.2.0/24); the time is\n"
    "      the defender's next ban time for the address unless given\n"
    "  ban remove ADDRESS [--if-version N]\n"
    "      the ban of the address, or of the prefix a client's address falls in;\n"
    "      with --if-version, the ban show shows, only while at that version\n"
    "  ban clear\n"
    "\n"
    "Share links (the accounts' shares, kept in the data folder's dat/share.txt):\n"
    "  share list [ACCOUNT]\n"
    "      every share (or the account's) by its id: kind, expiry, uses, addresses, path\n"
    "  share revoke TOKEN-OR-ID\n"
    "      the share stops at once; on a running server recorded with who asked\n"
    "\n"
    "Web console administrators (dat/console-admins.txt; the console: settings console,\n"
    "console-address, console-port):\n"
    "  admin list\n"
    "      NAME, ROLE, STATE and SECOND FACTOR of each\n"
    "  admin show NAME\n"
    "      its role, permissions, state, second factor, recovery codes left, version\n"
    "  admin add NAME [--password-stdin] [--role ROLE] [--permissions LIST]\n"
    "      NAME: letters, digits, '.', '_', '-'; the password is asked twice, or read\n"
    "      as one line of standard input. ROLE: full (the default), accounts-and-shares,\n"
    "      read-only, or custom with --permissions, a comma-separated list of the API's\n"
    "      route groups it may change: accounts, groups, shares, sessions, rules, bans,\n"
    "      hooks, settings, reload, admins\n"
    "  admin change NAME --role ROLE [--permissions LIST] [--if-version N]\n"
    "  admin enable NAME [--if-version N]\n"
    "  admin disable NAME [--if-version N]\n"
    "      a disabled administrator cannot log in and its console sessions end; the\n"
    "      last enabled full administrator is never removed, disabled or given\n"
    "      another role\n"
    "  admin remove NAME [--if-version N]\n"
    "  admin password NAME [--password-stdin] [--if-version N]\n"
    "      a new password; the administrator's open console sessions end.\n"
    "      --if-version N: the edit is made only while the administrator is at\n"
    "      version N (admin show prints it); otherwise exit status 3, nothing changed\n"
    "  admin totp NAME [--off]\n"
    "      a second factor (TOTP, RFC 6238): prints its new key in base32 and the\n"
    "      otpauth:// address for an authenticator app; --off removes it (either\n"
    "      ends the administrator's open console sessions)\n"
    "\n"
    "Settings:\n"
    "  settings show\n"
    "  settings describe\n"
    "      every key with its value, default, range, when a change takes effect\n"
    "      and what it is\n"
    "  settings set KEY VALUE [KEY VALUE ...] [--if-value KEY=VALUE ...]\n"
    "      port 1-65535; root FOLDER; control-timeout and data-timeout SECONDS;\n"
    "      max-sessions N; failure-rules on|off; tls on|off; tls-require-login on|off;\n"
    "      tls-require-data on|off; tls-certificate FILE; tls-key FILE;\n"
    "      utf8-names on|off; passive-port-first and passive-port-last 1-65535;\n"
    "      passive-address IPv4 or \"\" (the connection's own address);\n"
    "      download-limit, upload-limit and server-limit KiB/s 0-4194303 (0: none);\n"
    "      implicit-tls on|off; implicit-tls-port 1-65535;\n"
    "      console on|off; console-address IPv4 or \"\" (every address); console-port 1-65535;\n"
    "      listen-address ADDRESS or \"\" (every address);\n"
    "      proxy-trusted PREFIXES (comma-separated, \"\": PROXY protocol off);\n"
    "      proxy-required on|off;\n"
    "      drain-seconds 0-86400 (a stopping service lets its sessions at work finish);\n"
    "      drain-idle-seconds 0-3600 (while it drains, an idle session is ended);\n"
    "      proxy-header-seconds 1-3600 (a PROXY protocol header's own deadline);\n"
    "      node-name NAME or \"\" (how the server is named among a site's servers);\n"
    "      log-file-size and security-log-file-size BYTES 65536-1073741824;\n"
    "      log-files and security-log-files 1-999; records-per-second 0-100000 (0: none);\n"
    "      verified-passwords 0-1000000 and verified-password-seconds 0-86400 (0: none);\n"
    "      defender on|off; defender-window SECONDS; defender-threshold POINTS;\n"
    "      defender-weight-login, -no-login, -line-bound, -rule and -tls POINTS 0-1000;\n"
    "      defender-ban-times SECONDS,SECONDS,...; defender-ban-memory SECONDS;\n"
    "      defender-ipv6-prefix 16-128; defender-allow ADDRESS-OR-PREFIX,...;\n"
    "      per-address-limit N (0: none); account-lock-failures N (0: off);\n"
    "      account-lock-window and account-lock-time SECONDS;\n"
    "      store files|postgresql; store-connection CONNINFO (libpq, no password);\n"
    "      store-password-file FILE (mode 0600, the service's user's) or \"\";\n"
    "      store-cache-age SECONDS 0-604800.\n"
    "      The port, TLS, implicit FTPS, the web console, the listen address, the node\n"
    "      name and the log files' sizes take effect when the server starts next.\n"
    "      --if-value KEY=VALUE (again for each key): set only while KEY is still at\n"
    "      the VALUE read (settings show); another's change since: exit status 3.\n"
    "  store init | migrate [--contract] | import | export | status | sessions\n"
    "      the PostgreSQL store the settings name: init makes its schema; migrate\n"
    "      runs the expand of this program's version (older nodes serve beside it)\n"
    "      and says what contract waits; --contract runs it once no node of an\n"
    "      older program is left, and refuses otherwise; import copies the installation's\n"
    "      accounts and failure rules into it (one transaction), then its bans;\n"
    "      export writes the store's back into the installation's files; status\n"
    "      and sessions show it.\n"
    "      With the store at postgresql, account and rule edits go to the store.\n"
    "      The database password: ORVA_STORE_PASSWORD or store-password-file.\n"
    "  fingerprint\n"
    "      the SHA-256 fingerprint of the server's TLS certificate\n"
    "  site keys copy --to DATADIR | --from DATADIR\n"
    "      the keys the nodes of one site share, from this installation to another\n"
    "      data folder or back (its server stopped): the SFTP host keys and the\n"
    "      password key, the target's stored passwords wrapped anew under it\n"
    "  site certificate renew --domain NAME [--domain NAME ...] --email ADDRESS [--server URL]\n"
    "           [--dns-hook COMMAND] [--lease SECONDS] [--force]\n"
    "      one certificate for the site, kept in the store (its key sealed under the\n"
    "      password key the nodes share) and loaded by every node without a restart:\n"
    "      the node that takes the lease (default 900 s) renews through certbot, HTTP-01\n"
    "      answered by every node's web port, or DNS-01 by --dns-hook; another node's\n"
    "      renew is refused (exit status 3) while the lease is held\n"
    "  site certificate status [--domain NAME]\n"
    "      the site's certificate and who holds its lease\n"
    "  site certificate challenge set|remove\n"
    "      certbot's hooks for HTTP-01 (CERTBOT_TOKEN, CERTBOT_VALIDATION): the challenge\n"
    "      put in the store for every node to answer, or taken away\n"
    "  host-keys\n"
    "      the SFTP host keys (sftp.xml's files), each made where it is not there,\n"
    "      with their fingerprints\n"
    "  tls acme --domain NAME --email ADDRESS [--server URL] [--http-port PORT | --webroot FOLDER]\n"
    "           [--certbot-dir FOLDER]\n"
    "      a certificate for NAME (--domain may be repeated) from an ACME CA (Let's Encrypt\n"
    "      unless --server names another's directory URL) through Debian's certbot, which\n"
    "      answers the HTTP-01 challenge with its own server on port 80 (--http-port: the\n"
    "      port port 80 is forwarded to) or with files in a web server's FOLDER; put in\n"
    "      place as tls.xml's certificate and key, and taken by a running service at a\n"
    "      reload that cuts no session. certbot keeps its state in /etc/letsencrypt (or\n"
    "      config, work and logs below --certbot-dir) and its timer renews it, running\n"
    "      the deploy hook below; run as root\n"
    "  tls acme-deploy [--lineage FOLDER]\n"
    "      certbot's deploy hook: the lineage (RENEWED_LINEAGE, or FOLDER: certbot's\n"
    "      live/NAME) put in place as above\n"
    "\n"
    "Hooks (the data folder's cnf/hooks.xml; a running server takes a change at once):\n"
    "  hooks list [--json]\n"
    "  hooks add (--events LIST | --pre upload|login) (--command PATH | --url URL)\n"
    "            [--account NAME] [--path PATTERN] [--timeout SECONDS] [--on-timeout refuse|allow]\n"
    "            [--retries N] [--retry-wait SECONDS] [--retry-wait-limit SECONDS] [--retry-for SECONDS]\n"
    "            [--insecure] [--secret-file FILE]\n"
    "      LIST: login,login-failed,logout,upload,download,delete,rename,mkdir,rmdir,refused,ban;\n"
    "      PATTERN: the path beneath the account's home, * ? [...] (\"/incoming/*.csv\").\n"
    "      A command (an absolute path, run without a shell as the service's user) gets the\n"
    "      event as ORVA_* environment variables and as JSON on its standard input; a URL\n"
    "      (https:// only) gets it POSTed as JSON, signed with X-Orva-Signature: sha256=HMAC\n"
    "      when FILE (mode 0600) holds a secret. A pre-hook runs before the upload or login\n"
    "      and refuses it unless it succeeds (exit status 0, HTTP 2xx). Other hooks are\n"
    "      delivered at least once: a failed try is tried again after --retry-wait seconds,\n"
    "      twice as long each time up to --retry-wait-limit, until --retry-for seconds (a day)\n"
    "      have passed since the event (and at most --retries times when not 0), then kept as failed.\n"
    "  hooks remove ID [--if-version N]\n"
    "  hooks test ID [--event KIND] [--account NAME] [--path PATH]\n"
    "      runs the hook's action once, here, on a made-up event\n"
    "  hooks status [--json]\n"
    "      the deliveries queued, retrying, delivered and failed (dead letters), each hook's\n"
    "      last error; every event has an id (event_id, ORVA_EVENT_ID, X-Orva-Event-Id)\n"
    "  hooks replay [EVENT_ID] [--hook ID] [--event KIND] [--from TIME] [--until TIME] [--all]\n"
    "      sends dead letters again under their event ids: one event's, those the options\n"
    "      name (TIME: 2026-12-17T10:00:00Z or a date, the event's time), or --all\n"
    "\n"
    "Backup and restore (one JSON file of every record and setting; secrets wrapped by\n"
    "the installation's password key, cnf/OrvaPasswordKey.txt, which a restore needs):\n"
    "  backup [--output FILE]\n"
    "      accounts, groups, rules, hooks, bans, settings (object stores included),\n"
    "      share links and console administrators; to standard output, or FILE (0600)\n"
    "  restore FILE [--only KINDS] [--dry-run]\n"
    "      the installation made as the backup holds it, through the same edits as\n"
    "      every other command (a running server takes them at once); --only: a\n"
    "      comma-separated list of accounts, groups, rules, hooks, bans, settings,\n"
    "      shares, admins; --dry-run: what would be added, changed and removed\n"
    "\n"
    "The running server (through its admin API, dat/orva-ftpd-api.sock):\n"
    "  status [--json]\n"
    "      version, mode, node, whether it takes new sessions (and why not), uptime,\n"
    "      listeners, sessions, data folder, store (whether it is reached, its\n"
    "      schema's version), TLS and the certificate its TLS listeners present\n"
    "  reload\n"
    "      the service reads the files edited by hand and the certificate again, as\n"
    "      SIGHUP and systemctl reload ask; no session is cut (a server with its\n"
    "      settings window reloads nothing: it takes edits made here at once)\n"
    "  session list [--json]\n"
    "      the open sessions: id, account, address, since, listener, TLS,\n"
    "      the command being served and a transfer's bytes and rate\n"
    "  session kill ID | --user NAME | --address ADDRESS [--node NODE]\n"
    "      ends the sessions (421 to each client, a record naming who asked); on a\n"
    "      PostgreSQL store list shows every server's sessions with its NODE, and\n"
    "      kill ends them on whichever server holds them (--node: on that one)\n"
    "  api-token\n"
    "      a new bearer token for the admin API's TCP listener (settings api-tcp,\n"
    "      api-tcp-address, api-tcp-port): printed once, only its SHA-256 is kept\n"
    "\n"
    "Exit status: 0 done; 1 the installation or its files (nothing changed);\n"
    "2 bad input (nothing changed).\n";

// Works from the front of the words in three steps: the options before the command, the command
// itself, then the call of its handler with what is left. For "--data-dir FOLDER account list" the
// loop takes the first two words, "account" becomes the command and runAccount receives only
// "list". The words are a copy of the caller's, so they can be used up here. The result is the
// exit status; a refusal does not return but travels to main as an exception.
int dispatch(std::vector<std::string> words)
{
    // Stays empty unless --data-dir is given, and is handed to AdminTree either way. By the help
    // text the installation then names the folder. When the option is repeated, the last one
    // counts.
    std::string dataDir;
    // The loop ends at the first word that does not begin with two hyphens, so the options handled
    // here count only before the command; the same words after it belong to the command's handler.
    // compare cuts its range to the word's length, so an empty word or a single "-" is simply
    // unequal and needs no length test of its own. Such a word ends the loop and is then looked up
    // as a command.
    while (!words.empty() && words.front().compare(0, 2, "--") == 0) {
        // A copy, not a reference: the erase on the next line moves the other words forward and
        // would leave a reference showing the following word.
        const std::string option = words.front();
        words.erase(words.begin());
        // Options are handled strictly from left to right and this one returns at once. What
        // follows --help is not looked at, while an unknown option before it has already been
        // refused. No AdminTree exists yet, so the help is printed without any data folder being
        // opened, and it goes to standard output with status 0 because it was asked for.
        if (option == "--help") {
            std::fputs(HELP, stdout);
            return 0;
        }
        // Answered before the tree is made, like --help, so it also works where no installation is
        // found. ORVA_VERSION has to be a C string, since it is passed to %s.
        if (option == "--version") {
            std::printf("orva-ftpd-admin %s\n", ORVA_VERSION);
            return 0;
        }
        // The folder may be the next word or follow an equals sign in the same word. This branch
        // handles the first form and needs a further word; without one the option matches neither
        // form and ends in the refusal below. The next word is taken as it stands, even when it
        // begins with hyphens itself.
        if (option == "--data-dir" && !words.empty()) {
            dataDir = words.front();
            // The option was removed at the top of the loop; its value has to go as well, or the
            // loop would look at the folder next and take it for the command.
            words.erase(words.begin());
        } else if (option.compare(0, 11, "--data-dir=") == 0) {
            // 11 is the length of "--data-dir=", in the comparison as in the cut, and the two have
            // to change together. "--data-dir=FOLDER" gives "FOLDER". Since the cut goes by
            // position, a further equals sign in the folder's name stays part of it.
            dataDir = option.substr(11);
        } else {
            // Anything else with two leading hyphens is refused here rather than passed on, so a
            // mistyped option in front of the command stops the program before it touches an
            // installation.
            refuseInput("unknown option " + option + " (see orva-ftpd-admin --help)");
        }
    }
    // Reached with no words at all, or with options only. The refusal has to come before the next
    // line, because front() of an empty vector is undefined; the code relies on refuseInput not
    // returning.
    if (words.empty()) refuseInput("no command (see orva-ftpd-admin --help)");
    // Copied before the erase for the same reason as the option above. From here on the words hold
    // only the command's own arguments, which is what the handlers are given.
    const std::string command = words.front();
    words.erase(words.begin());
    // The bare word is taken as well as the option. It is tested after the loop, so it may follow
    // --data-dir, and before the tree is made, so the folder named there plays no part.
    if (command == "help") {
        std::fputs(HELP, stdout);
        return 0;
    }
    // The name is tested before AdminTree is made, so a mistyped command is reported as such and
    // not as trouble with the data folder. The list must name the same commands as the chain below
    // plus fingerprint. A command missing here is refused although it has a handler; one added
    // here without a line in the chain would run runFingerprint.
    if (command != "account" && command != "rule" && command != "settings" && command != "fingerprint" &&
        command != "store" && command != "status" && command != "session" && command != "api-token" &&
        command != "ban" && command != "admin" && command != "hooks" && command != "host-keys" &&
        command != "site" && command != "tls" && command != "reload" && command != "group" &&
        command != "share" && command != "backup" && command != "restore")
        refuseInput("unknown command " + command + " (see orva-ftpd-admin --help)");
    // One tree serves the whole run: it is made once the command is known to exist, given to a
    // single handler and destroyed when dispatch returns. An exception from its constructor
    // reaches main like one from a handler.
    AdminTree tree(dataDir);
    // The names exclude one another, so the order of these lines does not matter. Each handler
    // gets the tree and the remaining words, interprets its own subcommands and options, and its
    // result goes back unchanged as the exit status. That is how a handler can end with a status
    // other than the ones used in this function.
    if (command == "account") return runAccount(tree, words);
    if (command == "rule") return runRule(tree, words);
    if (command == "group") return runGroup(tree, words);
    if (command == "settings") return runSettings(tree, words);
    if (command == "store") return runStore(tree, words);
    if (command == "ban") return runBan(tree, words);
    if (command == "share") return runShare(tree, words);
    if (command == "admin") return runAdmin(tree, words);
    if (command == "hooks") return runHooks(tree, words);
    if (command == "status") return runStatus(tree, words);
    if (command == "reload") return runReload(tree, words);
    if (command == "session") return runSession(tree, words);
    if (command == "api-token") return runApiToken(tree, words);
    if (command == "host-keys") return runHostKeys(tree, words);
    if (command == "site") return runSite(tree, words);
    if (command == "tls") return runTls(tree, words);
    if (command == "backup") return runBackup(tree, words);
    if (command == "restore") return runRestore(tree, words);
    // No comparison is needed: the list above let only known commands through and the chain has
    // returned for all but fingerprint. This line has to stay last, and a new command's test
    // belongs before it.
    return runFingerprint(tree, words);
}

}  // namespace

// The one place where exceptions become messages and exit statuses. Code below it can refuse from
// any depth, with destructors run on the way up, and does not call exit itself in this file.
// Messages go to standard error under the program's name, so a script that reads standard output
// gets none of them mixed into a list or JSON.
int main(int argc, char** argv)
{
    try {
        // argv + 1 leaves out the program's name, so the first word dispatch sees is the first
        // argument. The range ends at argv + argc, before the null pointer that closes argv. The
        // words become strings of their own, and building them inside the try means that a failure
        // there is reported too.
        return dispatch(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const AdminError& error) {
        // The message is an argument of %s and not the format, because it can repeat the user's
        // own words: an unknown option "--50%d" is quoted back in it and must be printed as typed.
        std::fprintf(stderr, "orva-ftpd-admin: %s\n", error.what());
        // An AdminError carries the status it asks for, which lets bad input, a failure and an
        // edit refused over its version end differently. Handlers are tried in order, so this one
        // stays ahead of the general one; behind it, an AdminError that is also a std::exception
        // would lose its status.
        return error.status;
    } catch (const std::exception& error) {
        // Takes what the program did not raise as a refusal of its own, for instance a
        // std::filesystem error or a failed allocation. Such an exception has no status, only a
        // text.
        std::fprintf(stderr, "orva-ftpd-admin: %s\n", error.what());
        // The general failure status, so that an unexpected error is not mistaken for bad input by
        // a script that tests for it.
        return STATUS_FAILED;
    }
}
