#pragma once
// What the program serves beside FTP while it runs (the admin API), put in
// by the program's entry point: the service mode calls begin once the data
// folder is its own and end before the files go back. Unset: nothing.
#include <string>

namespace ServingHooks {

using Begin = void (*)(const std::string& mode);
using End = void (*)();

void set(Begin begin, End end);
void begin(const std::string& mode);
void end();

}  // namespace ServingHooks
