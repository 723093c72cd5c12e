#include "StoreCodeSteps.h"

namespace StoreCodeSteps {

bool take(StoreConnection& connection, const std::string& account, long long step)
{
    // A row answers only where the step was written: new, or later than
    // the one kept.
    StoreResult taken = connection.exec(
        "INSERT INTO account_code_step (account, step) VALUES ($1, $2::bigint)"
        " ON CONFLICT (account) DO UPDATE SET step = EXCLUDED.step WHERE account_code_step.step < EXCLUDED.step"
        " RETURNING step",
        {account, std::to_string(step)});
    return taken.rows() == 1;
}

}  // namespace StoreCodeSteps
