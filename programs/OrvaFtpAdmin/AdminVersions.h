#pragma once
// --if-version N of the edit commands: the version of the record its editor
// read (account show prints it). The edit is refused, nothing changed and
// exit status 3, when another wrote the record since: by the operation
// itself on the files, or by the running server's API, which takes it as
// If-Match.
#include <optional>
#include <string>

class AdminArguments;

// The option's version; none when it is not given. Bad input when it is no
// whole number from 0 on.
std::optional<int> ifVersionOf(const AdminArguments& arguments);
// The version as the API's If-Match ("" none).
std::string ifMatchOf(const std::optional<int>& version);
