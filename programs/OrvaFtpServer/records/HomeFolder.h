#pragma once
// An account's home folder below the settings' root: where a login is
// confined, whether it is there, and making it (orva-ftpd-admin account
// add --make-dir, or a login while accounts.xml asks for it). Texts are the
// system's (Shift_JIS); the calling thread works under that name encoding.
#include <string>

namespace HomeFolder {

// The home folder a login would be confined to: the settings' root with
// the account's home text joined below it (separators made "/", runs of
// "/" squeezed, "/.." steps dropped, "${user}" made the account's name,
// trailing "/", "\" and "." removed). homeText receives the home text
// after those steps.
std::string path(const std::string& rootDir, const std::string& userDir, const std::string& accountName,
                 std::string& homeText);
// True when path is an existing directory whose real place lies within
// the real place of root.
bool isInsideRoot(const std::string& path, const std::string& root);
// Trailing "\", "/" and "." removed, as long as any is left.
std::string trimPathEnd(const std::string& path);
// Makes the home text's folders below the root that are missing, each in
// the folder found beneath the root's descriptor for the level above (a
// link never leads the making out), owned by this process's user. True
// when the home is then a directory inside the root.
bool make(const std::string& rootDir, const std::string& homeText);

}  // namespace HomeFolder
