#pragma once
// The account names of one listing: each SID is looked up once, so a folder
// of a thousand files owned by one account reads the user and group
// databases once, not a thousand times. Lives as long as the listing: an
// account renamed meanwhile shows under its new name in the next one.
// One thread's object; no lock.
#include <map>
#include <string>

namespace orva3::file {

class AccountNames {
public:
    // As UtilityFile::lookUpAccount.
    bool lookUp(void* sid, std::string& name, std::string& domain);

private:
    struct Known {
        bool found = false;
        std::string name;
        std::string domain;
    };
    // By the SID's bytes.
    std::map<std::string, Known> known;
};

}  // namespace orva3::file
