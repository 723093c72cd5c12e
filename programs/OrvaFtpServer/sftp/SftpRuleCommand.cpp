/*
 * One switch on the request's type picks the word that processRequest looks up in the failure
 * rules.
 */
#include "SftpRuleCommand.h"

namespace SftpRuleCommand {

using orva3::sftp::SftpRequest;

const char* of(const SftpRequest& request, bool writes)
{
    // Both kinds of rename must give "RNTO": processRequest compares with that word to try RNFR on
    // the path, then RNTO on the target.
    switch (request.type) {
    case SSH_FXP_OPEN:
        return writes ? "STOR" : "RETR";
    case SSH_FXP_OPENDIR:
        return "LIST";
    case SSH_FXP_MKDIR:
        return "MKD";
    case SSH_FXP_RMDIR:
        return "RMD";
    case SSH_FXP_REMOVE:
        return "DELE";
    case SSH_FXP_RENAME:
        return "RNTO";
    case SSH_FXP_EXTENDED:
        return request.path == SftpRequest::PathUse::RENAMES_OVER ? "RNTO" : nullptr;
    default:
        return nullptr;
    }
}

}  // namespace SftpRuleCommand
