#pragma once
// One failure rule: when a request of the chosen kind comes from a session
// that meets the conditions, the server answers code and message, or sends
// nothing. Matching and replying belong to the server; this is the data.
// The text form lists className and the four stamps only.
#include <string>

#include "DataRecord.h"

class DataFailure : public DataRecord {
public:
    // requestType
    static constexpr int REQUEST_CONNECT = 0;
    static constexpr int REQUEST_LOGIN = 1;
    static constexpr int REQUEST_DOWNLOAD = 2;
    static constexpr int REQUEST_UPLOAD = 3;
    static constexpr int REQUEST_DELETE = 4;
    static constexpr int REQUEST_RENAME = 5;
    static constexpr int REQUEST_LOGOUT = 6;
    static constexpr int REQUEST_OTHER = 7;
    // responseType
    static constexpr int RESPONSE_REPLY = 0;
    static constexpr int RESPONSE_NONE = 1;

    DataFailure();
    DataFailure(const DataFailure& other);
    DataFailure& operator=(const DataFailure& other);
    ~DataFailure() override;

    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    void clear() override;

    bool isEnable() const;
    void setEnable(bool value);
    int getId() const;
    void setId(int value);
    std::string getName() const;
    void setName(std::string value);
    // Empty: any user.
    std::string getCondUserName() const;
    void setCondUserName(std::string value);
    // Carried only; nothing evaluates it.
    int getCondTime() const;
    void setCondTime(int value);
    // Empty: any address.
    std::string getCondIpAddress() const;
    void setCondIpAddress(std::string value);
    int getRequestType() const;
    void setRequestType(int value);
    // The command word of REQUEST_OTHER.
    std::string getMethod() const;
    void setMethod(std::string value);
    // Empty: any argument.
    std::string getOption() const;
    void setOption(std::string value);
    int getResponseType() const;
    void setResponseType(int value);
    int getCode() const;
    void setCode(int value);
    // A code a rule may answer with: one of the reply table's, so every
    // reply line the rule makes starts with its three digits.
    static bool isReplyCode(int code);
    // May hold CR LF line breaks.
    std::string getMessage() const;
    void setMessage(std::string value);

protected:
    bool enable_;
    int id_;
    std::string name_;
    std::string condUserName_;
    int condTime_;
    std::string condIpAddress_;
    int requestType_;
    std::string method_;
    std::string option_;
    int responseType_;
    int code_;
    std::string message_;
};
