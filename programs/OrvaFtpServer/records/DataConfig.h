#pragma once
// The server's settings: port, program, data and root folders, the control
// and data time-outs (seconds), the connection limit and four switches.
// Stored unchecked. The text form lists className only.
//
// Threads: the global record is read by session threads (root folder,
// connection limit, failure switch) while the settings window sets fields on
// Apply. Every getter, setter, copy and assignment runs under DataLock, so a
// text is never copied while another thread assigns it.
#include <string>

#include "orva3/data/Data.h"

class DataConfig : public orva3::data::Data {
public:
    DataConfig();
    DataConfig(const DataConfig& other);
    DataConfig& operator=(const DataConfig& other);
    ~DataConfig() override;

    std::string toString(std::string pairSeparator = ", ", std::string keySeparator = "=",
                         std::string valueOpen = "[", std::string valueClose = "]") override;
    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    void clear() override;

    void setPort(int value);
    int getPort() const;
    void setProgramDir(std::string value);
    std::string getProgramDir() const;
    void setDataDir(std::string value);
    std::string getDataDir() const;
    void setRootDir(std::string value);
    std::string getRootDir() const;
    void setControlTimeout(int value);
    int getControlTimeout() const;
    void setDataTimeout(int value);
    int getDataTimeout() const;
    void setUserNumber(int value);
    int getUserNumber() const;
    void setInitStart(bool value);
    bool isInitStart() const;
    void setInitTaskIn(bool value);
    bool isInitTaskIn() const;
    void setFailure(bool value);
    bool isFailure() const;
    void setConfirmClose(bool value);
    bool isConfirmClose() const;

protected:
    int port_;
    std::string programDir_;
    std::string dataDir_;
    std::string rootDir_;
    int controlTimeout_;
    int dataTimeout_;
    int userNumber_;
    bool initStart_;
    bool initTaskIn_;
    bool failure_;
    bool confirmClose_;
};
