// The web client's edits of an account by itself (AccountSelfService.h),
// done as the admin API does them: AccountOperations' checks, the running
// records and their files, the record of each change with who asked.
#include "ApiAccountSelfService.h"

#include "../administration/AccountEdit.h"
#include "../administration/AccountOperations.h"
#include "../web/AccountSelfService.h"
#include "ApiInstallation.h"

namespace ApiAccountSelfService {

void install()
{
    AccountSelfService::set([](const std::string& account, const std::string& option, const std::string& word,
                               const std::string& caller) -> std::string {
        ApiInstallation installation(caller);
        const auto done = [&]() -> AdminOutcome {
            if (option == "password")
                return AccountOperations::setPassword(installation, account, [&word] {
                    if (word.empty())
                        refuseAdmin(AdminRefusal::INPUT, "the password is empty; nothing changed", "password");
                    return word;
                });
            AccountEdit edit;
            edit.name = account;
            edit.give(option, word);
            return AccountOperations::change(installation, edit);
        };
        const AdminOutcome outcome = done();
        return outcome.done() ? std::string() : std::string(outcome.refusal->what());
    });
}

}  // namespace ApiAccountSelfService
