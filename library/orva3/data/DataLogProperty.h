#pragma once
// Settings of the rolling log file: level, file path, layout pattern, how
// many rolled-over files are kept and the size at which the file rolls.
#include <string>

#include "orva3/data/Data.h"

namespace orva3::data {

class DataLogProperty : public Data {
public:
    static const char* const DEFAULT_PATTERN;  // "%d{%Y/%m/%d %H:%M:%S.%l} %m%n"

    // Cleared, with the default pattern.
    DataLogProperty();
    virtual ~DataLogProperty();

    // Numbers 0, file name empty; the pattern keeps its value.
    void clear() override;

    void setLevel(int level);
    // TRACE, DEBUG, INFO, WARN, ERROR or FATAL, exact case, blanks around
    // allowed; anything else is TRACE.
    void setLevelName(std::string name);
    int getLevel() const;
    void setFileName(std::string fileName);
    std::string getFileName() const;
    void setPattern(std::string pattern);
    std::string getPattern() const;
    void setMaxBackupIndex(int maxBackupIndex);
    int getMaxBackupIndex() const;
    void setMaxFileSize(int maxFileSize);
    int getMaxFileSize() const;

protected:
    int level_;
    std::string fileName_;
    std::string pattern_;
    int maxBackupIndex_;
    int maxFileSize_;
};

}  // namespace orva3::data
