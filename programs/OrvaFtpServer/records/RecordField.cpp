/*
 * Turns numbers and date-times into the text a list file keeps and back, by way of the orva3
 * utilities; the two formats are fixed here, so the field tables that use these functions share
 * one form.
 */
#include "RecordField.h"

#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineDateTime.h"
#include "orva3/define/DefineString.h"

namespace RecordFields {

std::string fromNumber(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

int toNumber(const std::string& text)
{
    return orva3::UtilityNumber::stringToInt(text);
}

std::string fromDateTime(const orva3::type::DateTime& value)
{
    return orva3::UtilityDateTime::format(value, orva3::define::DefineDateTime::FORMAT_DATETIME_MS);
}

orva3::type::DateTime toDateTime(const std::string& text)
{
    return orva3::UtilityDateTime::parse(text);
}

}  // namespace RecordFields
