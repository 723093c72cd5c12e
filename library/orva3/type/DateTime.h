#pragma once
// A calendar date and time of day to the millisecond, no time zone. Holds and
// copies its fields only: arithmetic, conversions, parsing and formatting by
// format id are the static operations of orva3::UtilityDateTime. The setters
// store what they get, unchecked; nothing here computes the day of week.
#include <string>

#include "orva3/type/Type.h"

namespace orva3::type {

class DateTime : public Type {
public:
    // Cleared: every field 0, format id 1, empty text.
    DateTime();
    DateTime(const DateTime& other);
    DateTime& operator=(const DateTime& other);
    virtual ~DateTime();

    void clear() override;
    // "%04d/%02d/%02d %02d:%02d:%02d.%03d"; the four texts are not used.
    std::string toString(std::string between, std::string afterName,
                         std::string beforeValue, std::string afterValue) override;

    void setYear(int value);
    void setMonth(int value);
    void setDay(int value);
    void setDayOfWeek(int value);  // 0 Sunday to 6 Saturday
    void setHour(int value);
    void setMinute(int value);
    void setSecond(int value);
    void setMillisecond(int value);

    int getYear() const;
    int getMonth() const;
    int getDay() const;
    int getDayOfWeek() const;
    int getHour() const;
    int getMinute() const;
    int getSecond() const;
    int getMillisecond() const;

protected:
    int year_;
    int month_;
    int day_;
    int dayOfWeek_;
    int hour_;
    int minute_;
    int second_;
    int millisecond_;
    // Carried by copies and reset by clear; the text forms ignore both.
    int formatId_;
    std::string text_;
};

}  // namespace orva3::type
