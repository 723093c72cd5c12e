/*
 * Ties each element of a rule in failure.xml to the DataFailure member behind it. A field is a row
 * of settings data with two functions, one giving the member as text and one setting it from text,
 * so code that walks the fields needs no knowledge of the record. Numbers and switches are
 * converted inside these functions. The address and the reply code are constants of their own,
 * copied into the table and also handed out singly, so the file, the dialog and the command share
 * one definition.
 */
#include "FailureFields.h"

#include "CommandId.h"
#include "AccessFailure.h"
#include "SettingChecks.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"

using namespace CommandId;
using RecordFields::fromNumber;
using RecordFields::toNumber;

namespace {

using Field = RecordField<DataFailure>;

// The line break as the record holds it; the file holds AccessFailure's mark in its place.
const char* const CR_LF = "\r\n";

// The check works on the text, not on the number that toNumber makes of it for the setter.
constexpr Field CODE = {{.element = "code", .check = SettingChecks::isReplyCode, .adminKey = "--code",
                     .adminName = "the reply code", .adminRefusal = "not a reply code the server answers with: %s",
                     .pageControl = ID_CODE_COMBO,
                     .pageRefusal = "コードには一覧にある3桁の応答コードを指定して下さい。",
                     .description = "the reply code the rule answers with"},
                    [](const DataFailure& r) { return fromNumber(r.getCode()); },
                    [](DataFailure& r, const std::string& t) { r.setCode(toNumber(t)); }};

// The session compares the address with its peer's (an IPv4 client as its
// dotted form), or a network with its prefix length with it: a range or a
// typing error never matches, so the dialog and the command refuse it and
// the server passes it over.
constexpr Field ADDRESS = {{.element = "condIpAddress", .check = SettingChecks::isPrefixOrEmpty,
                            .adminKey = "--address", .adminName = "the address",
                            .adminRefusal = "the address must be one IPv4 or IPv6 address, a network with its prefix length (192.0.2.0/24), or empty: %s",
                            .pageControl = ID_IP_ADDRESS_BOX,
                            .pageRefusal = "IPアドレスには1つのIPv4またはIPv6アドレス、またはプレフィックス長付きのネットワーク（192.0.2.0/24）を指定して下さい（空欄：すべて）。",
                            .description = "the client address, or a network with its prefix length (192.0.2.0/24), the rule holds for; empty: any"},
                           [](const DataFailure& r) { return r.getCondIpAddress(); },
                           [](DataFailure& r, const std::string& t) { r.setCondIpAddress(t); }};

// The order here is the order of the elements in the file. The stamps are missing on purpose,
// since all() adds them. condTime has neither a page control nor an admin option, so it is carried
// between file and record only. A field without an admin key cannot be set as it is by the
// command.
constexpr Field OWN[] = {
    {{.element = "isEnable", .type = SettingType::SWITCH, .pageControl = ID_ENABLE},
     [](const DataFailure& r) { return orva3::UtilityNumber::boolToString(r.isEnable()); },
     [](DataFailure& r, const std::string& t) { r.setEnable(orva3::UtilityNumber::stringToBool(t)); }},
    {{.element = "name", .pageControl = ID_NAME_BOX}, [](const DataFailure& r) { return r.getName(); },
     [](DataFailure& r, const std::string& t) { r.setName(t); }},
    {{.element = "condUserName", .adminKey = "--user", .adminName = "the user", .pageControl = ID_USER_COMBO,
      .description = "the account the rule holds for; empty: any"},
     [](const DataFailure& r) { return r.getCondUserName(); },
     [](DataFailure& r, const std::string& t) { r.setCondUserName(t); }},
    {{.element = "condTime"}, [](const DataFailure& r) { return fromNumber(r.getCondTime()); },
     [](DataFailure& r, const std::string& t) { r.setCondTime(toNumber(t)); }},
    ADDRESS,
    {{.element = "requestType", .pageControl = ID_REQUEST_TYPE_COMBO},
     [](const DataFailure& r) { return fromNumber(r.getRequestType()); },
     [](DataFailure& r, const std::string& t) { r.setRequestType(toNumber(t)); }},
    {{.element = "method", .adminKey = "--method", .adminName = "the method", .pageControl = ID_METHOD_BOX,
      .description = "the command the kind other answers"},
     [](const DataFailure& r) { return r.getMethod(); }, [](DataFailure& r, const std::string& t) { r.setMethod(t); }},
    {{.element = "option", .adminKey = "--option", .adminName = "the option", .pageControl = ID_OPTION_BOX,
      .description = "the command's argument the rule holds for; empty: any"},
     [](const DataFailure& r) { return r.getOption(); }, [](DataFailure& r, const std::string& t) { r.setOption(t); }},
    {{.element = "responseType", .pageControl = ID_RESPONSE_TYPE_COMBO},
     [](const DataFailure& r) { return fromNumber(r.getResponseType()); },
     [](DataFailure& r, const std::string& t) { r.setResponseType(toNumber(t)); }},
    CODE,
    {{.element = "message", .lines = true, .adminKey = "--message", .adminName = "the message",
      .pageControl = ID_MESSAGE_BOX,
      .description = "the reply's text"},
     [](const DataFailure& r) {
         // Puts the whole message on one line: a CR LF between two words becomes a single mark. A
         // CR or an LF standing alone is left as it is.
         return orva3::UtilityString::replaceAll(r.getMessage(), CR_LF, AccessFailure::LINE_BREAK_MARK);
     },
     [](DataFailure& r, const std::string& t) {
         // The reverse of the getter above. Both must use the same pair of texts, or a message
         // would change each time it is saved and loaded.
         r.setMessage(orva3::UtilityString::replaceAll(t, AccessFailure::LINE_BREAK_MARK, CR_LF));
     }},
};

}  // namespace

namespace FailureFields {

// The rule's own fields followed by the stamps, in the order the file needs.
std::span<const RecordField<DataFailure>> all()
{
    // Static because the returned span only points into the vector: a local one would be gone
    // before the caller read it. It is filled once, at the first call, and not changed afterwards.
    static const std::vector<Field> fields = RecordFields::withStamps(OWN);
    return fields;
}

const RecordField<DataFailure>& address()
{
    return ADDRESS;
}

// The same definition as the table's entry, for a caller that needs this field alone.
const RecordField<DataFailure>& code()
{
    return CODE;
}

}  // namespace FailureFields
