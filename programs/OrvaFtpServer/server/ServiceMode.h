#pragma once
// OrvaFtpServer --service: the server with no window at all, whatever the
// display, as systemd runs it (Type=notify), from an installed tree as
// ever.
//
//   - The start-up of the settings window's program (the data folder
//     claimed as a service's, see ServerRunFile.h), then the Control page's
//     start with the settings' port, root, time-outs, limit and TLS.
//   - Every log record also goes to standard error, in UTF-8 with its level
//     and number (the journal), besides the log file, from the moment the
//     log starts (early in the start-up: its records and a fatal error's
//     reach the journal). A fatal error before the log runs is one line on
//     standard error behind the journal's priority prefix ("<3>").
//   - systemd hears READY=1 once the server listens, RELOADING=1 and
//     READY=1 around a reload and STOPPING=1 at the stop (sd_notify; nothing
//     is sent when NOTIFY_SOCKET is not set).
//   - SIGHUP reloads (ServerReload.h); SIGTERM and SIGINT stop the server
//     and write the data files back, as the window's close does. A reload
//     asked for before the stop was read is made first, so the write-back
//     never puts back what orva-ftpd-admin just changed.
//
// Exit status: 0 served and stopped; 1 the start-up or the start failed
// (said on standard error and, once the log runs, in the log).
int runService();
