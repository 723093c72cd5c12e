#pragma once
// failure.xml's fields of one rule, in the file's order (RecordField.h):
//
//   <failures><maxId/> <failure id="N"> isEnable name condUserName condTime
//   condIpAddress requestType method option responseType code message
//   createUid createDate updateUid updateDate </failure> ... </failures>
//
// with the rule dialog's controls and the options of orva-ftpd-admin's
// rule add that set a field as it is (--code, --message, --user, --address,
// --method, --option). A message's CR LF is "&#xA" in the file.
#include <span>

#include "DataFailure.h"
#include "RecordField.h"

namespace FailureFields {

std::span<const RecordField<DataFailure>> all();

// The field of the reply code: its check is the dialog's and the command's.
const RecordField<DataFailure>& code();
// The field of the client's address: one address or empty.
const RecordField<DataFailure>& address();

}  // namespace FailureFields
