#pragma once
// The FTP command word that does what an SFTP request does: the failure
// rules match SFTP's requests by it, so that a rule written for a download,
// an upload, a deletion or a rename fences both protocols. A request FTP
// has no word for (its facts, times and modes, links) meets no rule.
#include "orva3/sftp/SftpRequest.h"

namespace SftpRuleCommand {

// writes: an OPEN that writes (SftpRules::openAsk); null for a request no
// rule matches.
const char* of(const orva3::sftp::SftpRequest& request, bool writes);

}  // namespace SftpRuleCommand
