#pragma once
// account.xml's fields of one account, in the file's order (RecordField.h):
//
//   <accounts><maxId/> <account id="N"> name password permission changeDate
//   failCount status userDir loginDir remaker createUid createDate updateUid
//   updateDate </account> ... </accounts>
//
// then the optional elements of the account's policy (AccountLimits.h),
// with the account dialog's controls and the options of orva-ftpd-admin's
// account commands that set a field as it is (--dir, --login-dir).
#include <span>

#include "DataAccount.h"
#include "RecordField.h"

namespace AccountFields {

std::span<const RecordField<DataAccount>> all();

// The field of the account's name: its check is the dialog's and the
// command's.
const RecordField<DataAccount>& name();
// The field of the folder rules: its refusal names the words a rule takes.
const RecordField<DataAccount>& folderRules();

// The permission field's text, a number (the file's) or operations' names
// (the command line's, in English or the window's Japanese), as
// SessionPolicy's bits.
int toOperations(const std::string& text);
// What a new anonymous account is denied unless told otherwise: all but
// list and download.
int anonymousDenied();

}  // namespace AccountFields
