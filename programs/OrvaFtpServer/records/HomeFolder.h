#pragma once
// An account's home folder below the settings' root: where a login is
// confined, whether it is there, and making it (orva-ftpd-admin account
// add --make-dir, or a login while accounts.xml asks for it). Texts are the
// system's (Shift_JIS); the calling thread works under that name encoding.
//
// A home is found only beneath the FTP root's descriptor (the root opened
// by its path, the administrator's own setting; the home never): a local
// process that swaps the home, or a folder above it, for a link between a
// check and an open cannot lead anyone out of the root.
#include <string>

#include "orva3/file/RootDescriptor.h"

namespace HomeFolder {

// The home folder a login would be confined to: the settings' root with
// the account's home text joined below it (separators made "/", runs of
// "/" squeezed, "/.." steps dropped, "${user}" made the account's name,
// trailing "/", "\" and "." removed). homeText receives the home text
// after those steps.
std::string path(const std::string& rootDir, const std::string& userDir, const std::string& accountName,
                 std::string& homeText);
// What open found of a home.
enum class Found {
    OPENED,   // a folder beneath the root, now held
    MISSING,  // nothing there (a folder on the way missing too)
    REFUSED,  // something else: no folder, a link that leads out, no right
};
// The home's folder (its path as path gives it) found beneath the root's
// descriptor, links on the way followed only while they stay below the
// root; held in home when OPENED.
Found open(const std::string& rootDir, const std::string& homePath, orva3::file::RootDescriptor& home);
// Trailing "\", "/" and "." removed, as long as any is left.
std::string trimPathEnd(const std::string& path);
// Makes the home text's folders below the root that are missing, each in
// the folder found beneath the root's descriptor for the level above (a
// link never leads the making out), owned by this process's user. True
// when the home is then a directory inside the root, held in home.
bool make(const std::string& rootDir, const std::string& homeText, orva3::file::RootDescriptor& home);

}  // namespace HomeFolder
