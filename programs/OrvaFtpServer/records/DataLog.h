#pragma once
// One record of the server's log file as read back for the log page: running
// number within one reading, date-time, level (without its filling blanks),
// code ("C" and seven digits), place of the log call and message, where a
// text that ran over several lines is joined with "<LF>". Not a stamped
// record. The text form leaves the date-time out.
#include <string>

#include "orva3/data/Data.h"
#include "orva3/type/DateTime.h"

class DataLog : public orva3::data::Data {
public:
    DataLog();
    DataLog(const DataLog& other);
    DataLog& operator=(const DataLog& other);
    ~DataLog() override;

    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    void clear() override;

    void setId(int value);
    int getId() const;
    void setDateTime(orva3::type::DateTime value);
    orva3::type::DateTime getDateTime() const;
    void setLoging(std::string value);
    std::string getLoging() const;
    void setCode(std::string value);
    std::string getCode() const;
    // Shown only through the text form.
    void setFileName(std::string value);
    void setMethod(std::string value);
    void setLine(int value);
    void setMessage(std::string value);
    std::string getMessage() const;

protected:
    int id_;
    orva3::type::DateTime dateTime_;
    std::string loging_;
    std::string code_;
    std::string fileName_;
    std::string method_;
    int line_;
    std::string message_;
};
