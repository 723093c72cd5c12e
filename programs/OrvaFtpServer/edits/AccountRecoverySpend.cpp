/*
 * Spends a recovery code within one edit of the records: the account's digests are read, the
 * matching one is removed and the rest are written back. taken is set only after finishEdit, so a
 * missing account, a wrong code or a refused write all make spend return false.
 */
#include "AccountRecoverySpend.h"

#include <win32/names.h>

#include "../records/RecoveryCodes.h"
#include "RunningInstallation.h"

namespace {

// The login's edit: nobody to tell, nothing recorded as an administrator's.
class SpendInstallation : public RunningInstallation {
public:
    void tell(const std::string&) override {}
    void warn(const std::string&) override {}
};

}  // namespace

namespace AccountRecoverySpend {

bool spend(const std::string& account, const std::string& code, std::size_t& left)
{
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    SpendInstallation installation;
    bool taken = false;
    const AdminOutcome outcome = adminAttempt([&] {
        installation.beginEdit();
        DataAccountList accounts = installation.readAccounts();
        // Leaving here or below ends the attempt before anything is written.
        if (!accounts.exists(account)) return;
        DataAccount found = accounts.findByName(account);
        std::vector<std::string> digests = RecoveryCodes::split(found.getLimits().totpRecovery);
        if (!RecoveryCodes::spend(digests, code)) return;
        found.limits().totpRecovery = RecoveryCodes::joined(digests);
        accounts.update(account, found);
        installation.writeAccounts(accounts);
        installation.finishEdit();
        // Set only on success; otherwise the caller's value stays as it was.
        left = digests.size();
        taken = true;
    });
    return outcome.done() && taken;
}

}  // namespace AccountRecoverySpend
