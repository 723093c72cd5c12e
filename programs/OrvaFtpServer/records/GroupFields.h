#pragma once
// group.xml's fields of one account group, beside account.xml and written
// as it is (RecordField.h: Shift_JIS, CR LF, a temporary file and a rename):
//
//   <groups><maxId/> <group id="N"> name permission userDir loginDir
//   remaker createUid createDate updateUid updateDate </group> ... </groups>
//
// then the optional elements of the policy, as an account's
// (AccountLimits.h) but for its SSH keys. A group is held as an account
// record that never logs in (DataAccount): userDir is its home pattern,
// where "%u" stands for the account's name (AccountGroups.h).
#include <span>

#include "DataAccount.h"
#include "RecordField.h"

namespace GroupFields {

std::span<const RecordField<DataAccount>> all();

}  // namespace GroupFields
