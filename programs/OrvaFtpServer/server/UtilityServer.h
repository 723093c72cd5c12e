#pragma once
// Small static helpers of the server program.
#include <cstdint>
#include <string>

#include <win32/user.h>

#include "orva3/type/DateTime.h"

class UtilityServer {
public:
    UtilityServer() = delete;

    // Time from start to now as "%02d:%02d:%02d" (hours may have more
    // digits; a start in the future gives negative fields).
    static std::string getElapsedTimeText(const orva3::type::DateTime& start);
    // Hours, minutes and seconds of a number of seconds, formatted as above.
    static std::string formatElapsedSeconds(std::int32_t seconds);
    // Size in bytes; 0 when the file cannot be opened.
    static std::int32_t getFileSize(const std::string& path);

    // True when another instance of the program runs: that instance's window
    // is brought out of the tray and to the front. Owns the single-instance
    // mutex for the rest of the process when this is the first instance.
    static bool isAlreadyRunning();
    // True once isAlreadyRunning has found another instance: this process
    // must write nothing back at exit.
    static bool isSecondInstance();
    // Flashes the window's caption count times, interval ms apart.
    static void flashWindow(HWND window, int count, int interval);

    // The log level's name ("TRACE" ... "FATAL", "INFO " when nothing else
    // is chosen) from dataConfig's data folder + "\cnf\OrvaLogLevel.txt".
    static std::string getLogLevelName();
    // The same for a given log-level file.
    static std::string getLogLevelNameOf(const std::string& path);
};
