#pragma once
// The server's start, stop and the application of its settings, written
// once: the service (ServiceMode), the Control page, the reload
// (ServerReload) and the program's end call these, so that a listener or a
// setting a running server takes is added here and nowhere else.
//
//   - start: the root folder checked, TLS prepared (a server told to
//     require it never runs without), the settings applied, a store's lists
//     followed (refused while a live server of this node's name holds
//     it), the listeners opened, the sweep of the multipart uploads a
//     killed run left begun (UploadSweeper); the state text set and
//     2000018 logged once it listens; 4000003 (and 4000008 naming a missing root, 4000006
//     from UtilityTls for TLS) when it does not.
//   - applyToSessions: what the sessions that begin afterwards take from the
//     records (root, time-outs, connection limit, network settings); the
//     start and the reload.
//   - applyToProcess: what the whole process takes at once (log level and
//     bounds, the defender, the verified-password cache, the hooks); the
//     start-up and the reload. An edit of log.xml or defender.xml inside
//     the server takes its part alone (applyLogSettings, applyDefender).
//   - stop: every session forced off, the listeners closed, the state text
//     set and 2000019 logged.
//
// Threads: the thread that starts and stops the server (the user-interface
// thread, or the service's main thread); never beside a stop.
#include <string>

class OrvaFtpServer;

class ServerStart {
public:
    ServerStart() = delete;

    enum class Result { STARTED, ROOT_MISSING, TLS_REFUSED, NODE_TAKEN, NOT_LISTENING };

    struct Outcome {
        Result result;
        // The port the start was for (the settings').
        int port;
        // TLS_REFUSED: what the administrator reads about the TLS settings;
        // NODE_TAKEN: why the store refused this node's name.
        std::string message;
    };

    // service: the process reloads at SIGHUP when a store's site settings
    // change (see StoreFollower::startIfStored).
    static Outcome start(OrvaFtpServer& server, bool service);
    static void stop(OrvaFtpServer& server);
    static void applyToSessions(OrvaFtpServer& server);
    static void applyToProcess(const std::string& dataDir);
    static void applyLogSettings();
    static void applyDefender(const std::string& dataDir);
    // The reload's TLS for the sessions that begin afterwards (see
    // UtilityTls::reloadServer); true when turning TLS off waits for the
    // next start.
    static bool reloadTls(OrvaFtpServer& server);
};
