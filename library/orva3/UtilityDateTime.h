#pragma once
// Static operations over orva3::type::DateTime: calendar arithmetic, signed
// differences, conversions to and from SYSTEMTIME and from local time to UTC,
// the current local time, and the text forms by format id.
//
// No state: every operation works on its arguments only and may run on any
// thread at the same time as the others. No range tests: a month of 13 or a
// day of 45 is counted, formatted and parsed with the value it has.
#include <cstdint>
#include <string>
#include <win32/types.h>

#include "orva3/type/DateTime.h"

namespace orva3 {

class UtilityDateTime {
public:
    UtilityDateTime() = delete;

    // 0 Sunday to 6 Saturday.
    static int getDayOfWeek(int year, int month, int day);
    // Proleptic Gregorian day count, 0001/01/01 being day 1.
    static std::int64_t toDayNumber(int year, int month, int day);

    // Every difference is second minus first: positive when the second is later.
    static std::int64_t diffDateParts(int year1, int month1, int day1,
                                      int year2, int month2, int day2);
    static std::int64_t diffDays(const type::DateTime& first, const type::DateTime& second);
    static std::int64_t toSecondOfDay(std::int64_t hour, std::int64_t minute, std::int64_t second);
    static std::int64_t diffTimeParts(int hour1, int minute1, int second1,
                                      int hour2, int minute2, int second2);
    // Time of day only; the dates are ignored.
    static std::int64_t diffTimeOfDay(const type::DateTime& first, const type::DateTime& second);
    // Whole seconds; milliseconds ignored.
    static std::int64_t diffSeconds(const type::DateTime& first, const type::DateTime& second);
    static std::int64_t diffMilliseconds(const type::DateTime& first, const type::DateTime& second);

    // "Jan" to "Dec" for 1 to 12, else the empty text.
    static std::string getMonthName(int month);

    // The record's wDayOfWeek is not read: the day of the week is computed.
    static type::DateTime fromSystemTime(const SYSTEMTIME& systemTime);
    static type::DateTime toDateTime(const SYSTEMTIME& systemTime);
    // Fields cut to 16 bits; the value's own day of the week is copied.
    static SYSTEMTIME toSystemTime(const type::DateTime& value);

    // With the offset from UTC in force now, whatever the date.
    static type::DateTime localToUtc(const type::DateTime& value);
    static type::DateTime toUtc(const type::DateTime& value);

    // The first of the formats of ids 1, 2 and 3 that the whole text follows;
    // the cleared value when none does. The day of the week stays 0.
    static type::DateTime parse(const std::string& text);
    // Id 1 "yyyy/mm/dd hh:mm:ss.mmm", 2 without milliseconds, 3 the date alone;
    // any other id gives the empty text.
    static std::string formatById(const type::DateTime& value, int formatId);
    static std::string format(const type::DateTime& value, int formatId);

    // The current local date-time, to the millisecond.
    static type::DateTime now();
};

}  // namespace orva3
