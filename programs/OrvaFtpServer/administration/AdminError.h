#pragma once
// A refusal of an administration operation: its kind, the field it names
// (as the admin API's JSON and the web console's forms call it; "" when it
// names none) and its message, in English and UTF-8, as orva-ftpd-admin
// prints it. The command line ends with the kind's exit status, the API
// answers with its HTTP status; either way nothing was changed.
//
// It carries its message as an id and arguments too (AdminTexts.h): a page
// words it in its own language from those, never from the English.
//
// Inside the library a refusal travels as this exception; every operation
// a caller starts answers it as a value (AdminOutcome).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AdminTexts.h"

enum class AdminRefusal {
    INPUT,        // a value or a word the operation does not take (exit 2, HTTP 400)
    UNKNOWN,      // no such account, rule, ban or setting (2, 404)
    TAKEN,        // a name another entry has (2, 409)
    HELD,         // the data folder is another's to write: a server with its window, one starting (1, 409)
    UNAVAILABLE,  // the store cannot be reached or refused (1, 503)
    FAILED,       // the installation or one of its files (1, 500)
    STALE,        // the record was written by another since the version its editor read (3, 412)
};

class AdminError : public std::runtime_error {
public:
    AdminError(AdminRefusal kind, const std::string& message, std::string field = {});
    // The command line's form: its exit status (2 bad input, 1 the
    // installation, 3 a record another changed) and message.
    AdminError(int status, const std::string& message);

    const AdminRefusal kind;
    const std::string field;
    // The command line's exit status.
    const int status;
    // The message's id (its row's English, "" when no row has it) and the
    // parts its holes take.
    const std::string messageId;
    const std::vector<std::string> arguments;

    int httpStatus() const;

private:
    AdminError(AdminRefusal kind, int status, const std::string& message, std::string field, AdminTexts::Message words);
};

// What an operation answers: done, or its refusal.
struct AdminOutcome {
    std::optional<AdminError> refusal;

    bool done() const { return !refusal.has_value(); }
};

// Runs an operation's steps, its refusal answered as the outcome.
template <typename Steps>
AdminOutcome adminAttempt(Steps steps)
{
    try {
        steps();
        return {};
    } catch (const AdminError& error) {
        return {error};
    }
}

// Shorthands of the library's own refusals.
[[noreturn]] void refuseAdmin(AdminRefusal kind, const std::string& message, const std::string& field = {});
