#pragma once
// Hands the web client the administration's edits of an account by itself
// (see web/AccountSelfService.h); called as the admin API starts.
namespace ApiAccountSelfService {

void install();

}  // namespace ApiAccountSelfService
