/*
 * Maps each refusal kind to the command line's exit status and the API's HTTP status. Both public
 * constructors meet in the private one: the first derives the exit status from the kind, the
 * second the kind from the exit status. The message's id and arguments are looked up at
 * construction, the HTTP status only when asked.
 */
#include "AdminError.h"

#include "AdminTexts.h"

namespace {

int exitStatusOf(AdminRefusal kind)
{
    switch (kind) {
    case AdminRefusal::INPUT:
    case AdminRefusal::UNKNOWN:
    case AdminRefusal::TAKEN:
        return 2;
    case AdminRefusal::STALE:
        return 3;
    default:
        return 1;
    }
}

}  // namespace

AdminError::AdminError(AdminRefusal kind, const std::string& message, std::string field)
    : AdminError(kind, exitStatusOf(kind), message, std::move(field), AdminTexts::messageOf(message))
{
}

// The way back is coarser: UNKNOWN and TAKEN exit with 2 as well, yet a 2 given here becomes
// INPUT, so HTTP 400 instead of 404 or 409.
AdminError::AdminError(int status, const std::string& message)
    : AdminError(status == 2   ? AdminRefusal::INPUT
                 : status == 3 ? AdminRefusal::STALE
                               : AdminRefusal::FAILED,
                 status, message, {}, AdminTexts::messageOf(message))
{
}

AdminError::AdminError(AdminRefusal kind, int status, const std::string& message, std::string field,
                       AdminTexts::Message words)
    : std::runtime_error(message),
      kind(kind),
      field(std::move(field)),
      status(status),
      messageId(std::move(words.id)),
      arguments(std::move(words.arguments))
{
}

int AdminError::httpStatus() const
{
    switch (kind) {
    case AdminRefusal::INPUT:
        return 400;
    case AdminRefusal::UNKNOWN:
        return 404;
    case AdminRefusal::TAKEN:
    case AdminRefusal::HELD:
        return 409;
    case AdminRefusal::UNAVAILABLE:
        return 503;
    case AdminRefusal::STALE:
        return 412;
    default:
        return 500;
    }
}

void refuseAdmin(AdminRefusal kind, const std::string& message, const std::string& field)
{
    throw AdminError(kind, message, field);
}
