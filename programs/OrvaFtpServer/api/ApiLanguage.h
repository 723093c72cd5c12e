#pragma once
// An answer of the admin API in the language its asker reads: the
// administration's texts in it (a refusal's error, a setting's
// description, default, range and effect; a ban's causes) through the
// administration's table of texts (AdminTexts.h). The log records what was
// answered in English, before this; the command line asks in English.
#include <string>

#include "ApiExchange.h"

namespace ApiLanguage {

// The header's first language that this server speaks: "ja", "en", or ""
// when it names neither (or there is none).
std::string languageOf(const char* acceptLanguage);

// The JSON answer's texts in the language; any other answer, and any
// answer to an asker who named no language, as it is (English refusals,
// the ban causes as the defender writes them). A refusal's answer carries
// its message's id and arguments beside its English "error" whatever the
// language ("messageId", "arguments"), and a reason the answer names
// ("reason" beside "text", as the security log's records have them) is
// worded in the language inside the text too.
void answerIn(const std::string& language, ApiResponse& answer);

}  // namespace ApiLanguage
