#pragma once
// One message of the log catalogue: its number, its level, its text with
// %KEY% placeholders, a second (restore) text and a failure action.
#include <string>

#include "orva3/data/Data.h"

namespace orva3::data {

class DataLogMessage : public Data {
public:
    DataLogMessage();
    virtual ~DataLogMessage();

    // Numbers 0, texts empty.
    void clear() override;

    void setCode(int code);
    int getCode() const;
    // Level 0 TRACE to 5 FATAL, stored as given.
    void setLogging(int logging);
    int getLogging() const;
    void setContents(std::string contents);
    std::string getContents() const;
    void setRestore(std::string restore);
    std::string getRestore() const;
    // A number outside the failure actions (0 to 4) is stored as NONE (0).
    void setAction(int action);
    // NONE, RETRY, ABORT, STOP or SKIP in any letter case; else NONE.
    void setActionName(std::string name);
    int getAction() const;

protected:
    int code_;
    int logging_;
    std::string contents_;
    std::string restore_;
    int action_;
};

}  // namespace orva3::data
