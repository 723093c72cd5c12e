/*
 * Throws refusals as exceptions, so the caller's remaining steps are skipped.
 */
#include "AdminText.h"

void refuseInput(const std::string& message)
{
    throw AdminError(STATUS_USAGE, message);
}

void refuseFailure(const std::string& message)
{
    throw AdminError(STATUS_FAILED, message);
}

void require(const AdminOutcome& outcome)
{
    // Rethrown as it stands, keeping the operation's own status.
    if (outcome.refusal) throw *outcome.refusal;
}
