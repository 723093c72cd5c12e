#pragma once
// The server's network settings, as the rows of network.xml's table
// (NetworkSettings.h): whether names on the wire are UTF-8 for a session
// that does not choose (OPTS UTF8), the passive port range and the address
// PASV names (empty: the control connection's local address, for a server
// behind NAT the public one), the speed limits in KiB/s (0: none) for one
// session's downloads and uploads and for the whole server, and the
// optional implicit FTPS port, the one address the server listens on (empty:
// every address) and the balancers trusted to name clients with a PROXY
// protocol header (empty: none; whether their connections must bring one).
// config.xml keeps its format. Stored
// unchecked; the text form lists className only.
//
// Threads: the user-interface thread reads and applies it while the server
// runs (sessions get what they need when they are made), so every getter,
// setter, copy and assignment runs under DataLock like DataConfig's.
#include <string>

#include "NetworkSettings.h"
#include "SettingsRecord.h"

class DataNetwork : public SettingsRecord {
public:
    static constexpr int DEFAULT_PASSIVE_PORT_FIRST = 49152;
    static constexpr int DEFAULT_PASSIVE_PORT_LAST = 65534;
    static constexpr int DEFAULT_IMPLICIT_TLS_PORT = 990;
    static constexpr int DEFAULT_API_TCP_PORT = 8321;
    static constexpr int DEFAULT_DRAIN_SECONDS = 30;
    static constexpr int DEFAULT_DRAIN_IDLE_SECONDS = 5;
    static constexpr int DEFAULT_PROXY_HEADER_SECONDS = 5;
    static constexpr int DEFAULT_CONSOLE_PORT = 8443;

    DataNetwork() : SettingsRecord(NetworkSettings::file()) {}

    void setUtf8Names(bool value) { setOn(NetworkSettings::UTF8_NAMES, value); }
    bool isUtf8Names() const { return isOn(NetworkSettings::UTF8_NAMES); }
    void setPassivePortFirst(int value) { setNumber(NetworkSettings::PASSIVE_PORT_FIRST, value); }
    int getPassivePortFirst() const { return getInt(NetworkSettings::PASSIVE_PORT_FIRST); }
    void setPassivePortLast(int value) { setNumber(NetworkSettings::PASSIVE_PORT_LAST, value); }
    int getPassivePortLast() const { return getInt(NetworkSettings::PASSIVE_PORT_LAST); }
    void setPassiveAddress(std::string value) { setText(NetworkSettings::PASSIVE_ADDRESS, std::move(value)); }
    std::string getPassiveAddress() const { return getText(NetworkSettings::PASSIVE_ADDRESS); }
    void setDownloadLimit(int value) { setNumber(NetworkSettings::DOWNLOAD_LIMIT, value); }
    int getDownloadLimit() const { return getInt(NetworkSettings::DOWNLOAD_LIMIT); }
    void setUploadLimit(int value) { setNumber(NetworkSettings::UPLOAD_LIMIT, value); }
    int getUploadLimit() const { return getInt(NetworkSettings::UPLOAD_LIMIT); }
    void setServerLimit(int value) { setNumber(NetworkSettings::SERVER_LIMIT, value); }
    int getServerLimit() const { return getInt(NetworkSettings::SERVER_LIMIT); }
    void setImplicitTlsEnabled(bool value) { setOn(NetworkSettings::IMPLICIT_TLS_ENABLED, value); }
    bool isImplicitTlsEnabled() const { return isOn(NetworkSettings::IMPLICIT_TLS_ENABLED); }
    void setImplicitTlsPort(int value) { setNumber(NetworkSettings::IMPLICIT_TLS_PORT, value); }
    int getImplicitTlsPort() const { return getInt(NetworkSettings::IMPLICIT_TLS_PORT); }
    // The admin API's TCP listener (TLS and a bearer token; off by default).
    bool isApiTcpEnabled() const { return isOn(NetworkSettings::API_TCP_ENABLED); }
    std::string getApiTcpAddress() const { return getText(NetworkSettings::API_TCP_ADDRESS); }
    int getApiTcpPort() const { return getInt(NetworkSettings::API_TCP_PORT); }
    // The token's SHA-256 in lower-case hexadecimal; empty: none made.
    std::string getApiTokenHash() const { return getText(NetworkSettings::API_TOKEN_HASH); }
    void setListenAddress(std::string value) { setText(NetworkSettings::LISTEN_ADDRESS, std::move(value)); }
    std::string getListenAddress() const { return getText(NetworkSettings::LISTEN_ADDRESS); }
    // The trusted proxies' prefixes, separated by commas.
    void setProxyTrusted(std::string value) { setText(NetworkSettings::PROXY_TRUSTED, std::move(value)); }
    std::string getProxyTrusted() const { return getText(NetworkSettings::PROXY_TRUSTED); }
    void setProxyRequired(bool value) { setOn(NetworkSettings::PROXY_REQUIRED, value); }
    bool isProxyRequired() const { return isOn(NetworkSettings::PROXY_REQUIRED); }
    // How long a service told to stop waits for its running transfers.
    void setDrainSeconds(int value) { setNumber(NetworkSettings::DRAIN_SECONDS, value); }
    int getDrainSeconds() const { return getInt(NetworkSettings::DRAIN_SECONDS); }
    // While it drains, how long a session may send nothing before it is ended.
    int getDrainIdleSeconds() const { return getInt(NetworkSettings::DRAIN_IDLE_SECONDS); }
    // How long a trusted balancer's PROXY protocol header may take.
    int getProxyHeaderSeconds() const { return getInt(NetworkSettings::PROXY_HEADER_SECONDS); }
    // The node name as set; empty: the default one (NodeName).
    void setNodeName(std::string value) { setText(NetworkSettings::NODE_NAME, std::move(value)); }
    std::string getNodeName() const { return getText(NetworkSettings::NODE_NAME); }
    // The web console's HTTPS listener (off by default).
    bool isConsoleEnabled() const { return isOn(NetworkSettings::CONSOLE_ENABLED); }
    std::string getConsoleAddress() const { return getText(NetworkSettings::CONSOLE_ADDRESS); }
    int getConsolePort() const { return getInt(NetworkSettings::CONSOLE_PORT); }
};
