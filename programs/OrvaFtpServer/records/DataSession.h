#pragma once
// A snapshot of one live FTP session for the sessions page: user, client
// address and port, connect time and the session thread's id, by which the
// page finds the session again. Values copied at the refresh; the stamps stay
// cleared. The text form lists className and the four stamps only.
#include <string>

#include "DataRecord.h"
#include "orva3/type/DateTime.h"

class DataSession : public DataRecord {
public:
    DataSession();
    DataSession(const DataSession& other);
    DataSession& operator=(const DataSession& other);
    ~DataSession() override;

    void addProperties(std::string pairSeparator, std::string keySeparator,
                       std::string valueOpen, std::string valueClose) override;
    void clear() override;

    void setId(int value);
    int getId() const;
    void setUserName(std::string value);
    std::string getUserName() const;
    void setIpAddress(std::string value);
    std::string getIpAddress() const;
    void setPort(int value);
    int getPort() const;
    void setConnectTime(orva3::type::DateTime value);
    orva3::type::DateTime getConnectTime() const;
    void setThreadId(long long value);
    long long getThreadId() const;
    // What the admin API shows besides: the command being served, a
    // transfer's bytes and time so far (negative: none runs), TLS on the
    // control connection, the listener the session came through.
    void setCommand(std::string value);
    std::string getCommand() const;
    void setTransfer(long long bytes, long long milliseconds);
    long long getTransferBytes() const;
    long long getTransferMilliseconds() const;
    void setTlsSecured(bool value);
    bool isTlsSecured() const;
    void setListener(std::string value);
    std::string getListener() const;
    // The server that holds the session, as the site's registry names it
    // ("host:port"); "" for this server's own without a registry.
    void setNode(std::string value);
    std::string getNode() const;

protected:
    int id_;
    std::string userName_;
    std::string ipAddress_;
    int port_;
    orva3::type::DateTime connectTime_;
    long long threadId_;
    std::string command_;
    long long transferBytes_;
    long long transferMilliseconds_;
    bool tlsSecured_;
    std::string listener_;
    std::string node_;
};
