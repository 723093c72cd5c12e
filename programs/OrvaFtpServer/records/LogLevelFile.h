#pragma once
// cnf\OrvaLogLevel.txt, the level the log kept before log.xml held it: a
// text such as "loglevel=info" in the stored form of a password (so it
// decodes only under the folder's key). log.xml's level, when it has one,
// is what the server uses; a log.xml without one takes this file's, so an
// installation keeps its level, and writing log.xml back moves it there.
#include <string>

namespace LogLevelFile {

// The level's name as the log writes it ("TRACE", "DEBUG", "INFO ",
// "WARN ", "ERROR", "FATAL"; "INFO " for a missing or unreadable file).
// The password key must be set (Password::initialize) for the stored form.
std::string nameOf(const std::string& path);

}  // namespace LogLevelFile
