/*
 * Turns a setting between its text in the file and a SettingValue, judges the value, and words its
 * range, default and refusal for people. The row's type steers all of it: switches and numbers
 * live in the value's number, the other types in its text. Reading and judging are separate steps:
 * fromFile refuses nothing, so a value it returns still has to go through accepts before it is
 * known to fit the row. Nothing is kept between calls.
 */
#include "SettingRow.h"

#include <climits>

#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineString.h"

using orva3::UtilityNumber;

namespace {

// Chooses the reader in fromFile: both limits must fit an int for stringToInt to be used,
// otherwise readLong takes the text.
bool fitsInt(const SettingRow& row)
{
    return row.minimum >= INT_MIN && row.maximum <= INT_MAX;
}

// The records' reading of a number (blanks around it, one sign, digits;
// anything else is 0), for numbers beyond 32 bits. A magnitude that does
// not fit is the largest value, out of every row's range.
long long readLong(const std::string& text)
{
    const std::string trimmed = orva3::UtilityString::trim(text, orva3::define::DefineString::TRIM_BOTH);
    std::size_t i = 0;
    bool negative = false;
    if (!trimmed.empty() && (trimmed[0] == '+' || trimmed[0] == '-')) {
        negative = trimmed[0] == '-';
        i = 1;
    }
    unsigned long long magnitude = 0;
    for (; i < trimmed.size(); ++i) {
        const int digit = UtilityNumber::digitValue(trimmed[i]);
        if (digit < 0) return 0;
        // Tested before multiplying, so magnitude never passes LLONG_MAX (9223372036854775807) and
        // the negation below cannot overflow. With magnitude 922337203685477580, a digit 7 gives
        // the limit 922337203685477580 and is taken; a digit 8 gives 922337203685477579 and ends
        // the reading.
        if (magnitude > (static_cast<unsigned long long>(LLONG_MAX) - static_cast<unsigned>(digit)) / 10)
            return LLONG_MAX;
        magnitude = magnitude * 10 + static_cast<unsigned>(digit);
    }
    return negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
}

// A control character: DEL, or below the blank (CR and LF where lines are
// allowed). Neither byte ever trails a Shift_JIS lead byte.
bool holdsControl(const std::string& text, bool lines)
{
    for (char c : text) {
        // Where char is signed, a Shift_JIS byte above 0x7F would be negative and count as below
        // 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (lines && (byte == '\n' || byte == '\r')) continue;
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

bool isChoice(const SettingRow& row, const std::string& text)
{
    const std::string choices = row.choices;
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = choices.find('|', from);
        // Compares the whole piece between two bars, so a mere beginning does not match: for
        // "a|bc" the pieces are "a" and "bc", and "b" is refused. The case of letters matters.
        if (choices.compare(from, bar == std::string::npos ? std::string::npos : bar - from, text) == 0) return true;
        if (bar == std::string::npos) return false;
        from = bar + 1;
    }
}

std::string number(long long value)
{
    return UtilityNumber::int64ToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

}  // namespace

namespace SettingRows {

// Fills only the member that the row's type uses; the other keeps what SettingValue starts with.
SettingValue defaultValue(const SettingRow& row)
{
    SettingValue value;
    if (row.type == SettingType::SWITCH || row.type == SettingType::NUMBER)
        value.number = row.defaultNumber;
    else
        value.text = row.defaultText;
    return value;
}

SettingValue clearedValue(const SettingRow&)
{
    return SettingValue();
}

SettingValue fromFile(const SettingRow& row, const std::string& text)
{
    SettingValue value;
    switch (row.type) {
    case SettingType::SWITCH:
        value.number = UtilityNumber::stringToBool(text) ? 1 : 0;
        break;
    case SettingType::NUMBER:
        value.number = fitsInt(row) ? UtilityNumber::stringToInt(text) : readLong(text);
        break;
    case SettingType::LIST:
        // Lists are brought to one form on reading: "a,, b ,c" becomes "a, b, c".
        value.text = joinList(text);
        break;
    default:
        value.text = text;
    }
    return value;
}

std::string toFile(const SettingRow& row, const SettingValue& value)
{
    switch (row.type) {
    case SettingType::SWITCH:
        return UtilityNumber::boolToString(value.number != 0);
    case SettingType::NUMBER:
        return number(value.number);
    default:
        return value.text;
    }
}

bool accepts(const SettingRow& row, const SettingValue& value)
{
    // Runs before the switch on the type, so choices, lists and paths are held to it as well as
    // free text, even when the row has no check of its own.
    if (row.type != SettingType::SWITCH && row.type != SettingType::NUMBER && holdsControl(value.text, row.lines))
        return false;
    switch (row.type) {
    case SettingType::SWITCH:
        return value.number == 0 || value.number == 1;
    case SettingType::NUMBER:
        return value.number >= row.minimum && value.number <= row.maximum;
    case SettingType::CHOICE:
        return isChoice(row, value.text);
    case SettingType::LIST:
        // The check sees one trimmed item at a time, never the whole list. An empty list has no
        // items and passes.
        for (const std::string& item : splitList(value.text))
            if (row.check != nullptr && !row.check(item)) return false;
        return true;
    default:
        return row.check == nullptr || row.check(value.text);
    }
}

std::vector<std::string> splitList(const std::string& items)
{
    std::vector<std::string> list;
    std::size_t from = 0;
    // The search for commas can go byte by byte, as a comma is never the second byte of a
    // Shift_JIS character. With "a," the second round starts at 2, the text's size, where substr
    // still gives an empty item that is dropped; from then becomes 3 and the loop ends.
    while (from <= items.size()) {
        std::size_t comma = items.find(',', from);
        if (comma == std::string::npos) comma = items.size();
        const std::string item = orva3::UtilityString::trim(items.substr(from, comma - from),
                                                            orva3::define::DefineString::TRIM_BOTH);
        if (!item.empty()) list.push_back(item);
        from = comma + 1;
    }
    return list;
}

std::string joinList(const std::string& items)
{
    std::string joined;
    for (const std::string& item : splitList(items)) joined += (joined.empty() ? "" : ", ") + item;
    return joined;
}

std::string range(const SettingRow& row)
{
    switch (row.type) {
    case SettingType::SWITCH:
        return "on|off";
    case SettingType::NUMBER: {
        std::string text = number(row.minimum) + "-" + number(row.maximum);
        // unit is read without a null test, so a row without a unit must hold an empty string; the
        // same goes for checkText below. Limits 1 and 100 with the unit "MB" and suffixes give
        // "1-100 MB (K, M, G)".
        if (*row.unit != '\0') text += std::string(" ") + row.unit;
        if (row.suffixes) text += " (K, M, G)";
        return text;
    }
    case SettingType::CHOICE:
        return row.choices;
    default:
        // The row's own wording comes first; the type decides only when there is none.
        if (*row.checkText != '\0') return row.checkText;
        if (row.type == SettingType::FOLDER) return "a folder below the FTP root";
        return row.type == SettingType::PATH ? "a path" : "a text";
    }
}

std::string shownDefault(const SettingRow& row)
{
    // A note replaces the value whatever the type. It may be null, while defaultText may not. An
    // empty text is shown as two quotation marks so that it stays visible.
    if (row.defaultNote != nullptr) return row.defaultNote;
    if (row.type == SettingType::SWITCH) return row.defaultNumber != 0 ? "on" : "off";
    if (row.type == SettingType::NUMBER) return number(row.defaultNumber);
    return *row.defaultText == '\0' ? "\"\"" : row.defaultText;
}

const char* typeName(SettingType type)
{
    // There is no default label, so a compiler that warns of unhandled enumerators points here
    // when a type is added; until then it would be named "text".
    switch (type) {
    case SettingType::SWITCH:
        return "switch";
    case SettingType::NUMBER:
        return "number";
    case SettingType::PATH:
        return "path";
    case SettingType::FOLDER:
        return "folder";
    case SettingType::CHOICE:
        return "choice";
    case SettingType::LIST:
        return "list";
    case SettingType::TEXT:
        break;
    }
    return "text";
}

const char* effectText(SettingEffect effect)
{
    switch (effect) {
    case SettingEffect::AT_ONCE:
        return "at once";
    case SettingEffect::NEXT_SESSION:
        return "next session";
    case SettingEffect::NEXT_TRANSFER:
        return "next transfer";
    // Any effect not listed above is shown as needing a restart.
    default:
        return "next start";
    }
}

std::string fill(const char* message, const std::string& value)
{
    std::string text = message == nullptr ? "" : message;
    const std::size_t at = text.find("%s");
    // Only the first "%s" is replaced, and by plain text, not printf formatting, so percent signs
    // inside the value stay as they are. A null message gives an empty text.
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

std::string adminRefusal(const SettingRow& row, const std::string& value)
{
    // The row's own message wins. Otherwise the sentence is built from the name, or the element
    // when the name is empty, and from range, so a refusal and the shown range agree.
    if (row.adminRefusal != nullptr) return fill(row.adminRefusal, value);
    return std::string(*row.adminName != '\0' ? row.adminName : row.element) + " must be " + range(row) + ": " +
           value;
}

}  // namespace SettingRows
