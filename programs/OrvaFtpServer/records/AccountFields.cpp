/*
 * Describes an account record as a table in which each entry joins a field's element name, checks,
 * option and dialog control to a getter and a setter that turn the value into text and back. The
 * account's own fields come first, then the stamps, then the policy fields, and all() hands them
 * out as one list built on its first call. Code that walks the list, such as
 * AccountGroups::resolve, compares and copies values purely as this text, so a getter must yield
 * what its setter accepts. Two fields are also reachable alone, by their position in the tables.
 */
#include "AccountFields.h"

#include "CommandId.h"
#include "OperationNames.h"
#include "SettingChecks.h"
#include "orva3/session/SessionPolicy.h"

#include <climits>

using namespace CommandId;
using RecordFields::fromDateTime;
using RecordFields::fromNumber;
using RecordFields::toDateTime;
using RecordFields::toNumber;

namespace {

using Field = RecordField<DataAccount>;

// The order here is the order in the list that all() returns, and name() takes entry 0, so the
// name has to stay first. The lambdas capture nothing and work only on the account passed in,
// which lets one constant table serve every account. Numbers and dates go through the RecordFields
// converters in both directions; a new entry needs the matching pair, or a value changes when it
// is written and read again. Unlike the entries of POLICY below, these leave out the trailing true
// that goes with an optional element.
constexpr Field OWN[] = {
    {{.element = "name", .check = SettingChecks::isNotEmpty, .adminName = "the account name",
      .adminRefusal = "the account name is empty", .pageControl = ID_USER_BOX, .pageRefusal = "ユーザ名は必須です。",
      .description = "the name the account logs in with"},
     [](const DataAccount& a) { return a.getName(); }, [](DataAccount& a, const std::string& t) { a.setName(t); }},
    {{.element = "password"}, [](const DataAccount& a) { return a.getPassword().getStored(); },
     [](DataAccount& a, const std::string& t) {
         // The getter hands out getStored, so the text coming back has to enter through setStored
         // to survive a write and a read. The Password is built whole before the account takes it,
         // since setPassword wants the object and not the text.
         orva3::type::Password password;
         password.setStored(t);
         a.setPassword(password);
     }},
    // The operations denied, a number of SessionPolicy's bits as the file
    // has always held it; the command line names them ("--deny upload,delete").
    {{.element = "permission", .type = SettingType::LIST, .check = SettingChecks::isOperation,
      .checkText = "list, download, upload, overwrite, append, delete, rename, mkdir, rmdir or none (or their "
                   "names in the window)",
      .adminKey = "--deny", .adminName = "the operations denied",
      .description = "the operations the account may not do; none: every one"},
     [](const DataAccount& a) { return fromNumber(a.getPermission()); },
     [](DataAccount& a, const std::string& t) { a.setPermission(AccountFields::toOperations(t)); }},
    {{.element = "changeDate"}, [](const DataAccount& a) { return fromDateTime(a.getChangeDate()); },
     [](DataAccount& a, const std::string& t) { a.setChangeDate(toDateTime(t)); }},
    {{.element = "failCount"}, [](const DataAccount& a) { return fromNumber(a.getFailCount()); },
     [](DataAccount& a, const std::string& t) { a.setFailCount(toNumber(t)); }},
    {{.element = "status", .pageControl = ID_STATUS_COMBO}, [](const DataAccount& a) { return fromNumber(a.getStatus()); },
     [](DataAccount& a, const std::string& t) { a.setStatus(toNumber(t)); }},
    {{.element = "userDir", .type = SettingType::FOLDER, .check = SettingChecks::isBelowRoot, .adminKey = "--dir",
      .adminName = "the folder", .pageControl = ID_USER_DIR_BOX,
      .description = "the account's home, below the FTP root; ${user} stands for its name"},
     [](const DataAccount& a) { return a.getUserDir(); }, [](DataAccount& a, const std::string& t) { a.setUserDir(t); }},
    {{.element = "loginDir", .type = SettingType::FOLDER, .check = SettingChecks::isBelowRoot,
      .adminKey = "--login-dir", .adminName = "the login folder", .pageControl = ID_LOGIN_DIR_BOX,
      .description = "the folder a login starts in; empty: the home"},
     [](const DataAccount& a) { return a.getLoginDir(); }, [](DataAccount& a, const std::string& t) { a.setLoginDir(t); }},
    {{.element = "remaker", .pageControl = ID_REMARK_BOX}, [](const DataAccount& a) { return a.getRemaker(); },
     [](DataAccount& a, const std::string& t) { a.setRemaker(t); }},
};

// Reads the byte quota, the one policy number too wide for int: its maximum, 1LL << 50, is
// 1125899906842624, while the file quota stops at INT_MAX and uses toNumber. The getter prints
// with std::to_string, so what an account within that range writes is read back exactly.
long long toLong(const std::string& text)
{
    // Plain digits only: a sign, a blank or a unit gives 0, so "-5" and "10 MB" both read as 0,
    // the value of an unset quota. The length test keeps std::stoll from throwing out_of_range,
    // because the largest long long, 9223372036854775807, has 19 digits and so 18 digits fit
    // whatever they are. The maximum above takes 16. Leading zeros count toward the 18.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    // Neither exception of std::stoll can arise here: the text holds at least one digit, and the
    // value is below 10 to the 18th.
    return std::stoll(text);
}

// Counterpart of the requireTls getter, which writes only "TRUE" or "FALSE"; "true" and "1" are
// taken as well.
bool toSwitch(const std::string& text)
{
    // The comparison is exact, case included: "True", "yes" or " 1" read as false, as do "FALSE"
    // and empty text.
    return text == "TRUE" || text == "true" || text == "1";
}

// Fields added after the original's layout: optional elements after its
// stamps, written only when they limit something.
const Field POLICY[] = {
    // Kept with the English names whichever names the rules were given in.
    {{.element = "folderRules", .check = SettingChecks::isFolderRules,
      .checkText = "lines PATH=OPS, a folder below the home and the operations allowed there", .lines = true,
      .adminName = "the folder rules", .pageControl = ID_FOLDER_RULES_BOX,
      .pageRefusal = "フォルダ規則は「/フォルダ=操作,操作」の形で指定して下さい。操作には 一覧、ダウンロード、"
                     "アップロード、上書き、追記・再開、削除、名前変更、フォルダ作成、フォルダ削除、なし (または "
                     "list, download, upload, overwrite, append, delete, rename, mkdir, rmdir, none) が使えます。",
      .description = "folders of the home with the operations allowed there; the longest that holds a path wins"},
     [](const DataAccount& a) { return a.getLimits().folderRules; },
     [](DataAccount& a, const std::string& t) { a.limits().folderRules = OperationNames::keptRules(t); }, true},
    {{.element = "downloadLimit", .type = SettingType::NUMBER, .minimum = 0, .maximum = 1048576, .unit = "KiB/s",
      .adminKey = "--download-limit", .adminName = "the download limit", .pageControl = ID_ACCOUNT_DOWNLOAD_BOX,
      .pageRefusal = "ダウンロードの速度制限は 0～1048576 の数値で指定して下さい。",
      .description = "the account's download speed; 0: the server's session limit"},
     [](const DataAccount& a) { return fromNumber(a.getLimits().downloadLimit); },
     [](DataAccount& a, const std::string& t) { a.limits().downloadLimit = toNumber(t); }, true},
    {{.element = "uploadLimit", .type = SettingType::NUMBER, .minimum = 0, .maximum = 1048576, .unit = "KiB/s",
      .adminKey = "--upload-limit", .adminName = "the upload limit", .pageControl = ID_ACCOUNT_UPLOAD_BOX,
      .pageRefusal = "アップロードの速度制限は 0～1048576 の数値で指定して下さい。",
      .description = "the account's upload speed; 0: the server's session limit"},
     [](const DataAccount& a) { return fromNumber(a.getLimits().uploadLimit); },
     [](DataAccount& a, const std::string& t) { a.limits().uploadLimit = toNumber(t); }, true},
    {{.element = "maxSessions", .type = SettingType::NUMBER, .minimum = 0, .maximum = 10000, .unit = "sessions",
      .adminKey = "--max-sessions", .adminName = "the session limit", .pageControl = ID_MAX_SESSIONS_BOX,
      .pageRefusal = "同時セッション数は 0～10000 の数値で指定して下さい。",
      .description = "sessions of the account at once (421 past it); 0: any number"},
     [](const DataAccount& a) { return fromNumber(a.getLimits().maxSessions); },
     [](DataAccount& a, const std::string& t) { a.limits().maxSessions = toNumber(t); }, true},
    {{.element = "allowFrom", .type = SettingType::LIST, .check = SettingChecks::isPrefix,
      .checkText = "IPv4 or IPv6 addresses or prefixes (192.0.2.0/24, 2001:db8::/32)", .adminKey = "--allow-from",
      .adminName = "the allowed sources", .pageControl = ID_ALLOW_FROM_BOX,
      .pageRefusal = "接続元アドレスは IPv4 / IPv6 のアドレスかプレフィックスをカンマで区切って指定して下さい。",
      .description = "the addresses the account may log in from; empty: anywhere"},
     [](const DataAccount& a) { return a.getLimits().allowFrom; },
     [](DataAccount& a, const std::string& t) { a.limits().allowFrom = t; }, true},
    {{.element = "quotaBytes", .type = SettingType::NUMBER, .minimum = 0, .maximum = 1LL << 50, .unit = "bytes",
      .suffixes = true, .adminKey = "--quota-bytes", .adminName = "the byte quota", .pageControl = ID_QUOTA_BYTES_BOX,
      .pageScale = 1048576, .pageRefusal = "容量制限は 0 以上の数値 (MB) で指定して下さい。",
      .description = "the bytes the account's home may hold; 0: no quota"},
     [](const DataAccount& a) { return std::to_string(a.getLimits().quotaBytes); },
     [](DataAccount& a, const std::string& t) { a.limits().quotaBytes = toLong(t); }, true},
    {{.element = "quotaFiles", .type = SettingType::NUMBER, .minimum = 0, .maximum = INT_MAX, .unit = "files",
      .adminKey = "--quota-files", .adminName = "the file quota", .pageControl = ID_QUOTA_FILES_BOX,
      .pageRefusal = "ファイル数制限は 0 以上の数値で指定して下さい。",
      .description = "the files the account's home may hold; 0: no quota"},
     [](const DataAccount& a) { return fromNumber(a.getLimits().quotaFiles); },
     [](DataAccount& a, const std::string& t) { a.limits().quotaFiles = toNumber(t); }, true},
    {{.element = "expires", .check = SettingChecks::isDateOrEmpty, .checkText = "YYYY-MM-DD or empty",
      .adminKey = "--expires", .adminName = "the expiry date", .pageControl = ID_EXPIRES_BOX,
      .pageRefusal = "有効期限は YYYY-MM-DD の形で指定して下さい。",
      .description = "the last day the account may log in; empty: never expires"},
     [](const DataAccount& a) { return a.getLimits().expires; },
     [](DataAccount& a, const std::string& t) { a.limits().expires = t; }, true},
    {{.element = "requireTls", .type = SettingType::SWITCH, .adminKey = "--require-tls", .adminName = "require TLS",
      .pageControl = ID_REQUIRE_TLS, .description = "the account logs in only over TLS"},
     [](const DataAccount& a) { return std::string(a.getLimits().requireTls ? "TRUE" : "FALSE"); },
     [](DataAccount& a, const std::string& t) { a.limits().requireTls = toSwitch(t); }, true},
    // The keys are changed one at a time (account change --add-key,
    // --remove-key); the settings window's dialog gives them as a whole
    // text, one line each.
    {{.element = "sshKeys", .check = SettingChecks::isPublicKeys,
      .checkText = "OpenSSH public key lines (Ed25519, ECDSA or RSA of 2048 bits or more)", .lines = true,
      .description = "the public keys the account may log in with over SFTP, one line each"},
     [](const DataAccount& a) { return a.getLimits().sshKeys; },
     [](DataAccount& a, const std::string& t) { a.limits().sshKeys = t; }, true},
    {{.element = "sshMethods", .type = SettingType::CHOICE, .defaultText = "password,publickey",
      .choices = "password,publickey|password|publickey", .adminKey = "--ssh-methods",
      .adminName = "the SFTP methods", .description = "how the account may authenticate over SFTP"},
     [](const DataAccount& a) { return a.getLimits().sshMethods; },
     [](DataAccount& a, const std::string& t) { a.limits().sshMethods = t.empty() ? "password,publickey" : t; },
     true},
    // Two steps and more: each method after the one before, in order
    // (SshLoginSteps.h); empty: one method of sshMethods logs in.
    {{.element = "sshSteps", .type = SettingType::CHOICE,
      .choices = "|publickey,password|publickey,keyboard-interactive|password,keyboard-interactive",
      .adminKey = "--ssh-steps", .adminName = "the SFTP steps", .pageControl = ID_SSH_STEPS_BOX,
      .description = "the methods the account must pass one after the other over SFTP "
                     "(keyboard-interactive: its TOTP code); empty: one method is enough"},
     [](const DataAccount& a) { return a.getLimits().sshSteps; },
     [](DataAccount& a, const std::string& t) { a.limits().sshSteps = t; }, true},
    // The second factor's key: set and dropped by its own options (account
    // change --totp-enroll, --totp-remove), never shown (no description).
    {{.element = "totpSecret"}, [](const DataAccount& a) { return a.getLimits().totpSecret; },
     [](DataAccount& a, const std::string& t) { a.limits().totpSecret = t; }, true},
    // Its recovery codes' digests, made with the key by the account's own
    // enrolment (totp-recovery) and taken at logins; counted, never shown.
    {{.element = "totpRecovery"}, [](const DataAccount& a) { return a.getLimits().totpRecovery; },
     [](DataAccount& a, const std::string& t) { a.limits().totpRecovery = t; }, true},
    {{.element = "protocols", .type = SettingType::LIST, .check = SettingChecks::isProtocol,
      .checkText = "ftp, ftps, sftp or web", .adminKey = "--protocols", .adminName = "the protocols",
      .description = "the protocols the account may log in over (ftps: FTP with TLS for the login and the data); "
                     "empty: every one"},
     [](const DataAccount& a) { return a.getLimits().protocols; },
     [](DataAccount& a, const std::string& t) { a.limits().protocols = t; }, true},
    // The groups in order: the first that sets a value the account leaves
    // unset gives it (AccountGroups.h).
    {{.element = "groups", .type = SettingType::LIST, .check = SettingChecks::isGroupName,
      .checkText = "group names, first group first", .adminKey = "--group", .adminName = "the groups",
      .description = "the groups whose policy the account takes where it sets none itself; empty: none"},
     [](const DataAccount& a) { return a.getGroups(); },
     [](DataAccount& a, const std::string& t) { a.setGroups(t); }, true},
    {{.element = "storage", .check = SettingChecks::isAccountStorage,
      .checkText = "local, or object:STORE/PREFIX (a store of the object-store.STORE.* settings, a prefix without \"..\")",
      .adminKey = "--storage", .adminName = "the storage",
      .description = "where the account's files are: local, or object:STORE/PREFIX in an object store"},
     [](const DataAccount& a) { return a.getLimits().storage; },
     [](DataAccount& a, const std::string& t) { a.limits().storage = t == "local" ? std::string() : t; }, true},
    // Set by --mount and --unmount (and the API's mounts), shown a mount a
    // line; an account's own, never a group's.
    {{.element = "mounts", .check = SettingChecks::isAccountMounts,
      .checkText = "lines PATH=STORAGE[,quota-bytes=N][,quota-files=N], STORAGE local:FOLDER or object:STORE/PREFIX",
      .lines = true, .adminName = "the mounts",
      .description = "storages mounted at folders of the account's tree, each with its own quota"},
     [](const DataAccount& a) { return a.getLimits().mounts; },
     [](DataAccount& a, const std::string& t) { a.limits().mounts = t; }, true},
};

}  // namespace

namespace AccountFields {

// The result is a set of denied operations, the sense in which the permission field holds its
// bits, so a bit set here takes a right away. It can go into setPermission as it is.
int anonymousDenied()
{
    using orva3::session::SessionPolicy;
    // The complement turns the two permitted operations into all the others, but it also sets
    // every bit above the operations' own. The mask with ALL_OPERATIONS removes those, so the
    // number holds known bits only. An operation added to ALL_OPERATIONS is therefore denied to a
    // new anonymous account without a change here.
    return SessionPolicy::ALL_OPERATIONS & ~(SessionPolicy::OP_LIST | SessionPolicy::OP_DOWNLOAD);
}

// Accepts both forms the permission field meets: text made only of digits and minus signs goes to
// toNumber, anything else to OperationNames::parse. So "5" is taken as the bits 1 and 4, while
// "upload,delete" is looked up as names. The getter writes the number, which means a list given by
// names is kept as a number from then on. Empty text takes the route of the names.
int toOperations(const std::string& text)
{
    // The file's number as it has always been read (any number, a sign too).
    if (!text.empty() && text.find_first_not_of("-0123456789") == std::string::npos) return toNumber(text);
    // Zero denies nothing, the same meaning the number 0 has in the file; parse receives the
    // variable to put the bits of the names in.
    int operations = 0;
    OperationNames::parse(text, operations);
    return operations;
}

// The span looks into a static vector, so it stays valid for the rest of the program and callers
// need not copy it. The entries are copies of those in OWN and POLICY: name() and folderRules()
// refer to the tables themselves, so compare fields by element and never by address.
std::span<const RecordField<DataAccount>> all()
{
    // The lambda runs once, at the first call, and the language makes other threads wait until the
    // vector is complete. After that it is const, so the lists need no lock to be read.
    static const std::vector<Field> fields = [] {
        // withStamps comes before the policy is added because the file has the create and update
        // stamps between the original fields and the optional ones. Appending POLICY first would
        // put the stamps after the optional elements and change the order of the file.
        std::vector<Field> all = RecordFields::withStamps(OWN);
        // Copies the whole table by its bounds, so a field added to POLICY joins the list without
        // a count to update. Whether groups may supply that field is decided separately, by the
        // element names listed in AccountGroups.cpp.
        all.insert(all.end(), std::begin(POLICY), std::end(POLICY));
        return all;
    }();
    return fields;
}

// Lets a caller apply the name's check and refusal without searching the list.
const RecordField<DataAccount>& name()
{
    // Tied to position, not to the element's text: an entry put ahead of "name" in OWN would be
    // returned in its place.
    return OWN[0];
}

// Gives direct access to the field whose checkText and pageRefusal spell out the form of a rule,
// so a caller can show that wording.
const RecordField<DataAccount>& folderRules()
{
    // Depends on "folderRules" remaining the first entry of POLICY; new policy fields belong after
    // it.
    return POLICY[0];
}

}  // namespace AccountFields
