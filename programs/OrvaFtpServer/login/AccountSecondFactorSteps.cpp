#include "AccountSecondFactorSteps.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <win32/path.h>

#include "orva3/file/SecretFile.h"

const char* const AccountSecondFactorSteps::FILE = "\\dat\\code-steps.txt";
const char* const AccountSecondFactorSteps::CONSOLE_FILE = "\\dat\\console-code-steps.txt";

namespace {

// The steps either side of now a code matches (TotpKey::matches).
constexpr long long MATCHED_STEPS = 1;
// More than the accounts of any installation would leave in a minute and
// a half: a file larger is no file of ours, and is read as none.
constexpr std::streamsize READ_LIMIT = 16 << 20;

}  // namespace

AccountSecondFactorSteps& AccountSecondFactorSteps::global()
{
    static AccountSecondFactorSteps steps;
    return steps;
}

bool AccountSecondFactorSteps::take(const std::string& dataDir, const std::string& account, long long step,
                                    long long currentStep)
{
    std::lock_guard<std::mutex> guard(lock);
    std::string linuxPath;
    const bool filed = !dataDir.empty() && win32::toLinuxPath(dataDir + file, linuxPath);
    // Another folder (a test's next tree) is another server's list.
    if (!loaded || dataDir != folder) {
        taken.clear();
        folder = dataDir;
        loaded = true;
        if (filed) load(linuxPath);
    }
    forgetPast(currentStep);
    const auto [kept, added] = taken.emplace(account, step);
    if (!added) {
        if (kept->second >= step) return false;
        kept->second = step;
    }
    // Written before the login goes on: a stop right after it finds the
    // step kept. A file that cannot be written leaves the step kept here
    // for as long as this server runs.
    if (filed) write(linuxPath);
    return true;
}

void AccountSecondFactorSteps::load(const std::string& linuxPath)
{
    std::ifstream in(linuxPath, std::ios::binary);
    if (!in) return;
    std::string line;
    std::streamsize read = 0;
    while (std::getline(in, line)) {
        read += static_cast<std::streamsize>(line.size()) + 1;
        if (read > READ_LIMIT) {
            taken.clear();
            return;
        }
        const std::size_t blank = line.find(' ');
        if (blank == 0 || blank == std::string::npos || blank + 1 == line.size()) continue;
        const std::string number = line.substr(0, blank);
        char* end = nullptr;
        errno = 0;
        const long long step = std::strtoll(number.c_str(), &end, 10);
        if (end == number.c_str() || *end != '\0' || errno == ERANGE || step < 0) continue;
        long long& kept = taken[line.substr(blank + 1)];
        if (step > kept) kept = step;
    }
}

void AccountSecondFactorSteps::forgetPast(long long currentStep)
{
    for (auto it = taken.begin(); it != taken.end();)
        it = it->second < currentStep - MATCHED_STEPS ? taken.erase(it) : std::next(it);
}

void AccountSecondFactorSteps::write(const std::string& linuxPath) const
{
    std::string text;
    for (const auto& [account, step] : taken) text += std::to_string(step) + " " + account + "\n";
    std::string reason;
    orva3::file::replaceSecretFile(linuxPath, text, 0600, reason);
}
