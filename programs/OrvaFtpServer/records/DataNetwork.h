#pragma once
// The server's network settings: whether names on the wire are UTF-8 for a
// session that does not choose (OPTS UTF8), the passive port range and the
// address PASV names (empty: the control connection's local address, for a
// server behind NAT the public one), the speed limits in KiB/s (0: none)
// for one session's downloads and uploads and for the whole server, and the
// optional implicit FTPS port. Kept in a file of their own in cnf/;
// config.xml keeps its format. Stored unchecked; the text form lists
// className only.
//
// Threads: the user-interface thread reads and applies it while the server
// runs (sessions get what they need when they are made), so every getter,
// setter, copy and assignment runs under DataLock like DataConfig's.
#include <string>

#include "orva3/data/Data.h"

class DataNetwork : public orva3::data::Data {
public:
    static constexpr int DEFAULT_PASSIVE_PORT_FIRST = 49152;
    static constexpr int DEFAULT_PASSIVE_PORT_LAST = 65534;
    static constexpr int DEFAULT_IMPLICIT_TLS_PORT = 990;

    DataNetwork();
    DataNetwork(const DataNetwork& other);
    DataNetwork& operator=(const DataNetwork& other);
    ~DataNetwork() override;

    std::string toString(std::string pairSeparator = ", ", std::string keySeparator = "=",
                         std::string valueOpen = "[", std::string valueClose = "]") override;
    void clear() override;

    void setUtf8Names(bool value);
    bool isUtf8Names() const;
    void setPassivePortFirst(int value);
    int getPassivePortFirst() const;
    void setPassivePortLast(int value);
    int getPassivePortLast() const;
    void setPassiveAddress(std::string value);
    std::string getPassiveAddress() const;
    void setDownloadLimit(int value);
    int getDownloadLimit() const;
    void setUploadLimit(int value);
    int getUploadLimit() const;
    void setServerLimit(int value);
    int getServerLimit() const;
    void setImplicitTlsEnabled(bool value);
    bool isImplicitTlsEnabled() const;
    void setImplicitTlsPort(int value);
    int getImplicitTlsPort() const;

protected:
    bool utf8Names_;
    int passivePortFirst_;
    int passivePortLast_;
    std::string passiveAddress_;
    int downloadLimit_;
    int uploadLimit_;
    int serverLimit_;
    bool implicitTlsEnabled_;
    int implicitTlsPort_;
};
