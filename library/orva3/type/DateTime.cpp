/*
 * Holds the parts of a date and time as plain integers and hands them back unchanged. Values go in
 * through the setters, the copy operations or clear, and come out through the getters or one fixed
 * text form. No part is checked against another, so a cleared object has month 0 and day 0, which
 * is no calendar date, until a caller sets them.
 */
#include "orva3/type/DateTime.h"

#include "orva3/UtilityFormat.h"
#include "orva3/define/DefineDateTime.h"

namespace orva3::type {

DateTime::DateTime()
    : year_(0), month_(0), day_(0), dayOfWeek_(0), hour_(0), minute_(0), second_(0),
      millisecond_(0), formatId_(define::DefineDateTime::FORMAT_DEFAULT) {
    // Called from a constructor, this runs DateTime's own clear even while a derived object is
    // being built.
    clear();
}

// Object is a virtual base, so its initializer here counts only when DateTime itself is the most
// derived class.
DateTime::DateTime(const DateTime& other)
    : Object(other), Type(other), year_(other.year_), month_(other.month_), day_(other.day_),
      dayOfWeek_(other.dayOfWeek_), hour_(other.hour_), minute_(other.minute_),
      second_(other.second_), millisecond_(other.millisecond_), formatId_(other.formatId_),
      text_(other.text_) {}

// Fields are copied by hand: a new one must be added here, in the copy constructor and in clear.
DateTime& DateTime::operator=(const DateTime& other) {
    if (this != &other) {
        year_ = other.year_;
        month_ = other.month_;
        day_ = other.day_;
        dayOfWeek_ = other.dayOfWeek_;
        hour_ = other.hour_;
        minute_ = other.minute_;
        second_ = other.second_;
        millisecond_ = other.millisecond_;
        formatId_ = other.formatId_;
        text_ = other.text_;
    }
    return *this;
}

DateTime::~DateTime() {}

void DateTime::clear() {
    year_ = 0;
    month_ = 0;
    day_ = 0;
    dayOfWeek_ = 0;
    hour_ = 0;
    minute_ = 0;
    second_ = 0;
    millisecond_ = 0;
    formatId_ = define::DefineDateTime::FORMAT_DEFAULT;
    text_.clear();
}

// A cleared object gives "0000/00/00 00:00:00.000"; the day of week does not appear.
std::string DateTime::toString(std::string, std::string, std::string, std::string) {
    return UtilityFormat::format("%04d/%02d/%02d %02d:%02d:%02d.%03d", year_, month_, day_, hour_,
                                 minute_, second_, millisecond_);
}

void DateTime::setYear(int value) { year_ = value; }
void DateTime::setMonth(int value) { month_ = value; }
void DateTime::setDay(int value) { day_ = value; }
void DateTime::setDayOfWeek(int value) { dayOfWeek_ = value; }
void DateTime::setHour(int value) { hour_ = value; }
void DateTime::setMinute(int value) { minute_ = value; }
void DateTime::setSecond(int value) { second_ = value; }
void DateTime::setMillisecond(int value) { millisecond_ = value; }

int DateTime::getYear() const { return year_; }
int DateTime::getMonth() const { return month_; }
int DateTime::getDay() const { return day_; }
int DateTime::getDayOfWeek() const { return dayOfWeek_; }
int DateTime::getHour() const { return hour_; }
int DateTime::getMinute() const { return minute_; }
int DateTime::getSecond() const { return second_; }
int DateTime::getMillisecond() const { return millisecond_; }

}  // namespace orva3::type
