// Writes the scrambled log-level file: the password store's stored form of
// "loglevel=<level>", made with the key file named on the command line.
//   gen_log_level <key file (Linux path)> <level: trace|debug|info|warn|err|fatal> <output>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "orva3/type/Password.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: gen_log_level <key file> <level> <output>\n";
        return 2;
    }
    const std::string level = argv[2];
    if (level != "trace" && level != "debug" && level != "info" && level != "warn" &&
        level != "err" && level != "fatal") {
        std::cerr << "gen_log_level: unknown level " << level << "\n";
        return 2;
    }
    // The key file is given as a Linux path.
    setenv("ORVA_KEY_FILE", argv[1], 1);
    if (!orva3::type::Password::initialize()) return 1;
    const std::string plain = "loglevel=" + level;
    orva3::type::Password password;
    password.encode(plain);
    const std::string stored = password.getStored();
    orva3::type::Password check;
    check.setStored(stored);
    if (stored.empty() || stored.size() > 256 || check.decode() != plain) {
        std::cerr << "gen_log_level: the stored form does not decode back\n";
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << stored;
    return out ? 0 : 1;
}
